#pragma once

// The files of a native mod's code that its build hands on.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvane::native_api {

// Each listed file read whole, in list order, paired with its name; entries named
// "uses.json" are left out. The first file that cannot be read ends the walk with
// "{path}: {reason}".
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_listed_files(
    std::span<const std::pair<std::string, std::filesystem::path>> entries);

}  // namespace corvane::native_api
