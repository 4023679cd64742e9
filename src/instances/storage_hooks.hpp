#pragma once

// What making and deleting instances ask of the storage inventory, which sits above this
// area: the sentence for a storage failure and the start of a background clean-up. The
// program installs the inventory's implementation at start; until then a storage failure
// reads as the lease error's own sentence and no clean-up starts.

#include <memory>
#include <string>

#include "run_leases/run_leases.hpp"

namespace corvane::instances {

class StorageSide {
 public:
  virtual ~StorageSide() = default;
  virtual std::string error_text(const run_leases::LeaseError& error) = 0;
  // Starts one clean-up pass on its own thread and returns at once.
  virtual void start_cleanup() = 0;
  // Waits for the passes started so far: a process ends only after them, since a pass cut
  // off by the program's exit would work on objects already destroyed.
  virtual void wait_for_cleanups() = 0;
};

StorageSide& storage_side();
void set_storage_side(std::unique_ptr<StorageSide> implementation);

}  // namespace corvane::instances
