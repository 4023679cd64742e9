#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <toml++/toml.h>

namespace corvane::native_manifest {

// Puts `patch` under the top-level key "patch" of the folder's Cargo.toml, replacing what
// was there; the file is written back from the data (comments go, keys come out sorted).
std::expected<void, std::string> set_patch_table(const std::filesystem::path& folder, const toml::table& patch);

}  // namespace corvane::native_manifest
