#include "storage_inventory/instance_hooks.hpp"

#include <cstdio>

#include "corvane/base/thread.hpp"
#include "storage_inventory/inventory.hpp"

namespace corvane::storage {

namespace {

class InventorySide final : public instances::StorageSide {
 public:
  std::string error_text(const run_leases::LeaseError& error) override { return inventory::error_text(error); }
  // Detached: the delete has answered already, and the pass reports only on standard error.
  void start_cleanup() override {
    auto started = spawn_thread("storage-cleanup", 8u << 20, [] { cleanup::run_now(); });
    if (!started) std::fprintf(stderr, "%s\n", started.error().c_str());
  }
};

}  // namespace

std::unique_ptr<instances::StorageSide> instance_storage_side() { return std::make_unique<InventorySide>(); }

}  // namespace corvane::storage
