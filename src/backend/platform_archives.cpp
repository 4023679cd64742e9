#include "backend/platform_archives.hpp"

#include <sys/utsname.h>

#include <array>

namespace corvane::backend {

namespace {

struct Row {
  std::string_view os;
  std::string_view architecture;
  PlatformAssetRow names;
};

constexpr std::array<Row, 5> platform_assets{{
    {"linux", "x86_64", {"corvane-linux-x86_64.tar.gz", "corvane-launcher-linux-x86_64.tar.gz"}},
    {"macos", "aarch64", {"corvane-macos-arm64.zip", "corvane-launcher-macos-arm64.zip"}},
    {"macos", "x86_64", {"corvane-macos-x64.zip", "corvane-launcher-macos-x64.zip"}},
    {"windows", "x86_64", {"corvane-windows-x64.zip", "corvane-launcher-windows-x64.zip"}},
    {"windows", "aarch64", {"corvane-windows-arm64.zip", "corvane-launcher-windows-arm64.zip"}},
}};

}  // namespace

std::optional<std::string> architecture_from_machine(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "x86_64";
  if (machine == "aarch64" || machine == "arm64") return "aarch64";
  return std::nullopt;
}

std::optional<std::string> native_architecture() {
  struct utsname name {};
  if (::uname(&name) != 0) return std::nullopt;
  return architecture_from_machine(name.machine);
}

GameArchitecture effective_game_architecture(const Settings& settings, const std::optional<std::string>& native) {
  if (native == "aarch64" && settings.game_architecture == GameArchitecture::arm64) return GameArchitecture::arm64;
  return GameArchitecture::x64;
}

std::optional<PlatformAssetRow> platform_asset_row(std::string_view os, std::string_view architecture) {
  for (const auto& row : platform_assets)
    if (row.os == os && row.architecture == architecture) return row.names;
  return std::nullopt;
}

std::optional<ArchiveNames> platform_archive_names(std::string_view os, const std::optional<std::string>& native,
                                                   std::string_view default_architecture, GameArchitecture setting) {
  std::string_view architecture = default_architecture;
  if (os == "windows" && native == "aarch64") {
    if (setting == GameArchitecture::arm64) architecture = "aarch64";
    if (setting == GameArchitecture::x64) architecture = "x86_64";
  }
  auto row = platform_asset_row(os, architecture);
  if (!row) return std::nullopt;
  ArchiveNames names{std::string(row->game), std::nullopt};
  if (os == "windows" && architecture == "aarch64")
    names.fallback = std::string(platform_asset_row("windows", "x86_64")->game);
  return names;
}

std::string_view last_segment(std::string_view url) {
  auto slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

std::optional<std::string> pick_platform_asset(const GameRelease& release, std::string_view primary,
                                               const std::optional<std::string>& fallback) {
  if (!release.platform_download) return std::nullopt;
  auto name = last_segment(release.platform_download->url);
  if (fallback && name == *fallback) return *fallback;
  if (name == primary) return std::string(primary);
  return std::nullopt;
}

std::optional<GameArchitecture> archive_architecture(std::string_view url) {
  auto name = last_segment(url);
  if (name == "corvane-windows-x64.zip") return GameArchitecture::x64;
  if (name == "corvane-windows-arm64.zip") return GameArchitecture::arm64;
  return std::nullopt;
}

}  // namespace corvane::backend
