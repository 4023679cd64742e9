#pragma once

// The client's data folders inside a folder that was just made or published (a version
// folder, an instance folder): the check that no clean-up or removal holds one of them.

#include <expected>
#include <filesystem>

#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {

// Sub-folders of a data folder that the client writes, in the order they are checked.
inline constexpr const char* client_data_subfolders[] = {
    ".local/corvane-client/26.3", "resources", ".corvane-cache", "wasm-cache", "cache", "logs", "crash-reports"};

// Succeeds at once for a folder outside the launcher home (after opening its lease root);
// inside it, takes and drops a shared lease on each existing sub-folder, so only an
// exclusive holder (a clean-up or removal) makes it fail, with busy.
std::expected<void, LeaseError> client_data_folders(const std::filesystem::path& folder);

}  // namespace corvane::run_leases
