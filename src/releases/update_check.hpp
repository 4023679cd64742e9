#pragma once

// The update check: the game client release to offer and the newest launcher release.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "releases/release_list.hpp"

namespace corvane::releases {

// Launcher releases of a release list ("launcher@…", "launcher-v…"), newest first; mirror
// builds only when they are newer builds of the running version.
std::vector<PlatformRelease> launcher_releases_from_json(const nlohmann::ordered_json& value,
                                                         const std::optional<std::string>& asset_name);

// This platform's launcher archive; none when the launcher runs from an AppImage.
std::optional<std::string> launcher_asset_name();

// The launcher releases of the list, looked up by tag when the list's first page has none
// with this platform's archive. Never fails.
std::vector<PlatformRelease> launcher_release_candidates(const nlohmann::ordered_json& list);
// The first candidate with an archive, when it is newer than the running launcher.
std::optional<PlatformRelease> pick_launcher_update(const std::vector<PlatformRelease>& candidates);

// The records the update may offer: those not hidden, in order.
std::vector<PlatformRelease> update_candidates(const std::vector<PlatformRelease>& releases);
// The client release to offer: the first installable candidate, unless it or a newer build
// is installed.
std::optional<PlatformRelease> client_update(const std::vector<PlatformRelease>& releases,
                                             const std::vector<std::string>& installed);

struct UpdateCheck {
  std::optional<PlatformRelease> client;
  std::optional<PlatformRelease> launcher;
};
std::expected<UpdateCheck, std::string> check_for_updates();

}  // namespace corvane::releases
