#include "instances/storage_hooks.hpp"

#include <mutex>

namespace corvane::instances {

namespace {

class NoStorage final : public StorageSide {
 public:
  std::string error_text(const run_leases::LeaseError& error) override { return run_leases::to_string(error); }
  void start_cleanup() override {}
  void wait_for_cleanups() override {}
};

std::mutex hooks_mutex;
std::unique_ptr<StorageSide> storage_impl;

}  // namespace

StorageSide& storage_side() {
  std::lock_guard lock(hooks_mutex);
  if (!storage_impl) storage_impl = std::make_unique<NoStorage>();
  return *storage_impl;
}

void set_storage_side(std::unique_ptr<StorageSide> implementation) {
  std::lock_guard lock(hooks_mutex);
  storage_impl = std::move(implementation);
}

}  // namespace corvane::instances
