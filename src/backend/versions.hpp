#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::backend {

// The tags of the installed client builds: folders under `versions` of the launcher root
// that hold the ".installed" marker, by name. Empty when the folder cannot be read.
std::vector<std::string> installed_versions();
// The same for a launcher home: none when `versions` does not exist, "{path}: {error}" when
// it cannot be read.
std::expected<std::vector<std::string>, std::string> installed_versions_in(const std::filesystem::path& launcher_home);

}  // namespace corvane::backend
