#pragma once

// The game client's releases as this platform sees them: GitHub release objects read into
// release records, Nightly builds under the moving tag renamed to their dated build names,
// and the signed files of a release.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/game_release.hpp"

namespace corvane::releases {

// The record of one release for this platform: `name` is its title, `day` and `time` its
// publication, `platform_download` its archive, `published_tag` the tag GitHub serves it
// under when that differs, `prerelease` hides it from `latest` and the update check.
using PlatformRelease = GameRelease;

// CR LF pairs become LF; lone CR and LF stay.
std::string normalize_line_ends(std::string_view text);

// The release records of a GitHub release list whose tags `keep` accepts, drafts left out,
// newest first. The archive is the asset named `asset_name` with an integer size; its address
// is the release download address of the maker's repository.
std::vector<PlatformRelease> read_release_list(const nlohmann::ordered_json& value,
                                               const std::optional<std::string>& asset_name,
                                               const std::function<bool(std::string_view tag)>& keep);

// Client releases of a GitHub release list (tags "v" + digit, "nightly", "nightly-…"),
// drafts left out, newest first. The archive is the asset named `asset_name` with an integer
// size; its address is the release download address of the maker's repository.
std::vector<PlatformRelease> client_releases_from_json(const nlohmann::ordered_json& value,
                                                       const std::optional<std::string>& asset_name);

// The same for snapshot tags ("snapshot", "snapshot-…").
std::vector<PlatformRelease> snapshot_releases_from_json(const nlohmann::ordered_json& value,
                                                         const std::optional<std::string>& asset_name);

// Records as the install offers them: the build under the moving tag "nightly" takes the
// dated name of its title with "nightly" as its source tag; a build of the download mirror
// ("nightly-<date>-<commit>-mirror.<n>") is its own source tag; other Nightly builds listed
// under their own dated tags are hidden. Newest first, visible records before hidden ones.
std::vector<PlatformRelease> annotate_platform_releases(std::vector<PlatformRelease> releases);

// The game client archive of this computer under the settings' architecture, with the
// fallback name (Windows on ARM64 only).
struct ArchiveChoice {
  std::string primary;
  std::optional<std::string> fallback;
};
ArchiveChoice archive_choice();

// The client records of a fetched release list as this platform sees them (archive choice
// and annotation).
std::vector<PlatformRelease> platform_releases_from(const nlohmann::ordered_json& list);

// The maker's release list from the GitHub API, annotated for this platform. `fresh` asks
// GitHub again even when a recent answer is kept.
std::expected<std::vector<PlatformRelease>, std::string> platform_releases(bool fresh = false);

// GitHub lists 100 releases a page: the record tagged (or served under) `tag` on the pages
// after the first, so older releases stay findable. None when no page has it.
std::expected<std::optional<PlatformRelease>, std::string> find_on_later_pages(std::string_view tag);

// The version scan's fallback: the release list kept by an earlier run (no request is made)
// fills the nightly table. Nothing happens when no list is kept.
void merge_kept_release_list();

// The release whose notes `notes` shows: the one tagged `tag` (or served under it), else the
// newest offered one.
std::expected<PlatformRelease, std::string> release_notes(const std::optional<std::string>& tag);

// A release file of the maker's repository (SHA256SUMS and its signatures), at most 1 MiB;
// none when GitHub answers 404.
std::expected<std::optional<std::string>, std::string> fetch_release_file(std::string_view tag, std::string_view file);

// The signed digest of a stable release's archive: the pre-signing list, else SHA256SUMS
// and SHA256SUMS.sig through the install gate.
std::expected<std::string, std::string> stable_signed_checksum(std::string_view tag, std::string_view archive);
// A Nightly or snapshot build that GitHub serves under `source_tag`, checked under its
// dated name with SHA256SUMS.v2.sig.
std::expected<std::string, std::string> nightly_signed_checksum(std::string_view source_tag, std::string_view name,
                                                                std::string_view archive);

}  // namespace corvane::releases
