#pragma once

// Installing a game client release: which record a tag names, the signed digest of its
// archive, and the install into the version store under the launcher-wide install lock.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/settings_file.hpp"
#include "releases/release_list.hpp"

namespace corvane::releases {

// Overall progress of an install, 0 to 1: the download takes up to 0.9, the unpack to 0.97.
using InstallProgress = std::function<void(double fraction)>;

// Downloads, verifies and unpacks the record's archive into `versions/.<tag>.partial`, then
// moves the build to `versions/<tag>` and writes ".installed" last. A build of that tag that
// a run lease holds is never replaced.
std::expected<void, std::string> install_client_build(const PlatformRelease& release, std::string_view tag,
                                                      std::string_view expected_sha256,
                                                      std::optional<GameArchitecture> requested,
                                                      const InstallProgress& progress = {});

// The signed digest of the record's archive for this computer, then the install.
std::expected<void, std::string> install_release_record(const PlatformRelease& release,
                                                        const InstallProgress& progress = {});

// `install <tag>` (update off) and the install after `update` (update on): a tag, the tag
// GitHub serves a build under, or "latest". Gives the installed record's tag.
std::expected<std::string, std::string> install_release(std::string_view tag_text, bool update,
                                                        const InstallProgress& progress = {});

// The record of a snapshot tag, looked up by its own tag (empty for any other tag).
std::expected<std::vector<PlatformRelease>, std::string> snapshot_release(std::string_view tag_text);

// A notice when the Nightly `release` is older than the newest installed dated Nightly.
std::optional<std::string> rollback_notice(const PlatformRelease& release, const std::vector<std::string>& installed);

// Marks an installed build as installed by the update itself.
std::expected<void, std::string> mark_auto_installed(std::string_view tag);

// The lock file in the run-lease registry that one install of `tag` holds.
std::string install_lock_name(std::string_view tag);

// "{tag} has no build for this platform." or, without a tag, the sentence for all releases.
std::string no_build_text(const std::optional<std::string>& tag);

}  // namespace corvane::releases
