#pragma once

// Which archive of a release fits this computer: the machine's architecture, the game
// architecture setting and the table of platform archives.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/game_release.hpp"
#include "backend/settings_file.hpp"

namespace corvane::backend {

// This build's own target, the defaults of the lookups below.
inline constexpr std::string_view build_os = "linux";
inline constexpr std::string_view build_architecture = "x86_64";

// The machine's processor: "x86_64", "aarch64", or none.
std::optional<std::string> native_architecture();
// The same decision from a machine name as uname gives it.
std::optional<std::string> architecture_from_machine(std::string_view machine);

// `arm64` only on an aarch64 machine set to it; `x64` everywhere else (never `auto`).
GameArchitecture effective_game_architecture(const Settings& settings,
                                             const std::optional<std::string>& native = native_architecture());

struct PlatformAssetRow {
  std::string_view game;
  std::string_view launcher;
};
std::optional<PlatformAssetRow> platform_asset_row(std::string_view os, std::string_view architecture);

// The game client archive and, on Windows on ARM64 set to arm64, the x64 archive as fallback.
struct ArchiveNames {
  std::string primary;
  std::optional<std::string> fallback;
  bool operator==(const ArchiveNames&) const = default;
};
std::optional<ArchiveNames> platform_archive_names(std::string_view os, const std::optional<std::string>& native,
                                                   std::string_view default_architecture, GameArchitecture setting);

// The archive name of the release's download when it is the primary or the fallback one.
std::optional<std::string> pick_platform_asset(const GameRelease& release, std::string_view primary,
                                               const std::optional<std::string>& fallback);

// The last path segment of an address ("" when it ends in "/"), or the whole text without "/".
std::string_view last_segment(std::string_view url);

// `x64` or `arm64` from the Windows archive names; none for any other address.
std::optional<GameArchitecture> archive_architecture(std::string_view url);

}  // namespace corvane::backend
