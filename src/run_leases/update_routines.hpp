#pragma once

// Small routines of the release list and the self-update: the guarded removal of update
// staging folders, a fingerprint of a downloaded file that a change during hashing spoils,
// and the installation help page.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::run_leases {

// A self-update staging folder's name: a decimal number that fits 32 bits unsigned (an
// optional leading "+"), a hyphen and exactly 32 hexadecimal digits.
bool is_staging_folder_name(std::string_view name);

// The staging folder directly below `base` that `path` lies in: the path must start with the
// base's components, its next one must be a staging folder name, and at least one plain name
// (no root, ".", "..") must follow. Purely by components: nothing on disk is looked at.
std::optional<std::filesystem::path> safe_join(const std::filesystem::path& base, const std::filesystem::path& path);

// Removes the staging folder safe_join finds, with everything in it, links removed as links
// and never followed; anything else is refused and nothing is removed.
std::expected<void, std::string> remove_inside(const std::filesystem::path& base, const std::filesystem::path& path);

// "{size}:{modified ns}:{changed ns} {sha256}" of a regular file; none when the file cannot be
// read, is a link, or changes while it is hashed.
std::optional<std::string> file_fingerprint(const std::filesystem::path& path);

// The site address without trailing "/", then "/docs/install".
std::string docs_install_url(std::string_view site);

}  // namespace corvane::run_leases
