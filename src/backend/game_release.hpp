#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The archive of a release for this computer.
struct PlatformDownload {
  std::string url;
  std::uint64_t size = 0;
  bool operator==(const PlatformDownload&) const = default;
};

// One entry of the game client's release list.
struct GameRelease {
  std::string tag;
  std::string name;
  std::string notes;
  std::string day;   // YYYY-MM-DD, empty when unknown
  std::string time;  // HH:MM UTC, may be empty
  std::optional<PlatformDownload> platform_download;
  std::optional<std::string> published_tag;
  bool prerelease = false;
};

}  // namespace corvane
