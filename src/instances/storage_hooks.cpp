#include "instances/storage_hooks.hpp"

#include "corvane/base/side_slot.hpp"

namespace corvane::instances {

namespace {

class NoStorage final : public StorageSide {
 public:
  std::string error_text(const run_leases::LeaseError& error) override { return run_leases::to_string(error); }
  void start_cleanup() override {}
  void wait_for_cleanups() override {}
};

SideSlot<StorageSide> storage_slot([]() -> std::unique_ptr<StorageSide> { return std::make_unique<NoStorage>(); });

}  // namespace

StorageSide& storage_side() { return storage_slot.get(); }

void set_storage_side(std::unique_ptr<StorageSide> implementation) { storage_slot.set(std::move(implementation)); }

}  // namespace corvane::instances
