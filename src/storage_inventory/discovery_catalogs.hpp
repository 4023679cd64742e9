#pragma once

// The two discovery catalogs of an internals synchronisation, copied into a folder the
// caller names.

#include <expected>
#include <filesystem>
#include <string>

namespace corvane::storage::inventory {

// Makes `destination` (its parent must exist, it must not) and copies internals.json, then
// points.json, from `source_folder` into it. The error is the system's message; a failure
// on points.json leaves the copied internals.json.
std::expected<std::filesystem::path, std::string> copy_discovery_catalogs(const std::filesystem::path& source_folder,
                                                                          const std::filesystem::path& destination);

}  // namespace corvane::storage::inventory
