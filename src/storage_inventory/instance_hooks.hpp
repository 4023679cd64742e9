#pragma once

// The storage inventory's side of instance making and deleting, installed at start.

#include <memory>

#include "instances/storage_hooks.hpp"

namespace corvane::storage {

std::unique_ptr<instances::StorageSide> instance_storage_side();

}  // namespace corvane::storage
