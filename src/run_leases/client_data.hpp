#pragma once

// The Corvane client's data folders inside a folder, and the check that no clean-up or
// removal holds them; the files below a folder as relative paths.

#include <array>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {

// Relative to the folder checked, in this order.
inline constexpr std::array<std::string_view, 7> client_data_subfolders{
    ".local/corvane-client/26.3", "resources", ".corvane-cache", "wasm-cache", "cache", "logs", "crash-reports"};

// Succeeds at once for a folder outside the launcher home; inside it, takes and drops a
// shared lease on each of the sub-folders that exist, so it fails (busy) only while one is
// held exclusively.
std::expected<void, LeaseError> client_data_folders(const std::filesystem::path& folder);

// Every file below base/relative, as paths relative to base, depth first in listing order.
// Links (to folders too) are listed like files; a folder that cannot be read adds nothing.
std::vector<std::filesystem::path> list_files_relative(const std::filesystem::path& base,
                                                       const std::filesystem::path& relative);

}  // namespace corvane::run_leases
