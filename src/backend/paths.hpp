#pragma once

#include <filesystem>
#include <optional>

namespace corvane::backend {

// Removes a leading `\\?\` when a drive letter and a colon follow; other paths are unchanged.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// Valid UTF-8, all ASCII and free of the space character.
bool is_plain_ascii_path(const std::filesystem::path& path);

// The build root of this process: the location file's `build` (while CORVANE_LAUNCHER_HOME
// is unset), else the launcher root when its path is plain ASCII, else a folder named after
// the launcher root in the user's data folder. Never fails; computed on every call.
std::filesystem::path toolchain_safe_root();

// True when `inner` lies inside `outer` or is it, compared component by component as
// written (no links resolved).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);
// The rest of `inner` after `outer` when it lies within it.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace corvane::backend
