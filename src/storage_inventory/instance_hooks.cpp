#include "storage_inventory/instance_hooks.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include "corvane/base/thread.hpp"
#include "storage_inventory/inventory.hpp"

namespace corvane::storage {

namespace {

class InventorySide final : public instances::StorageSide {
 public:
  std::string error_text(const run_leases::LeaseError& error) override { return inventory::error_text(error); }
  // The delete has answered already; the pass reports only on standard error.
  void start_cleanup() override {
    auto started = spawn_thread("storage-cleanup", 8u << 20, [] { cleanup::run_now(); });
    if (!started) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
      return;
    }
    std::lock_guard lock(mutex_);
    running_.push_back(std::move(*started));
  }
  void wait_for_cleanups() override {
    std::vector<JoinHandle<void>> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(running_);
    }
    for (auto& pass : running) pass.join();
  }

 private:
  std::mutex mutex_;
  std::vector<JoinHandle<void>> running_;
};

}  // namespace

std::unique_ptr<instances::StorageSide> instance_storage_side() { return std::make_unique<InventorySide>(); }

}  // namespace corvane::storage
