#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::backend {

// The tags of the installed client builds: folders under `versions` of the launcher root
// that hold the ".installed" marker, by name. Empty when the folder cannot be read.
std::vector<std::string> installed_versions();

}  // namespace corvane::backend
