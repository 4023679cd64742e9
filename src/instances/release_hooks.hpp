#pragma once

// The release road's view of the instance list: which builds instances play, who plays one,
// and the selected instance's pin after an explicit install.

#include <memory>

#include "releases/hooks.hpp"

namespace corvane::instances {

std::unique_ptr<releases::InstanceVersions> store_instance_versions();

}  // namespace corvane::instances
