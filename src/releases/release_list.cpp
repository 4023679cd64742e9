#include "releases/release_list.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/platform_archives.hpp"
#include "backend/release_tags.hpp"
#include "backend/settings_file.hpp"
#include "backend/signatures.hpp"
#include "corvane/base/text.hpp"
#include "downloads/downloads.hpp"
#include "downloads/http_client.hpp"
#include "github/client.hpp"
#include "github/github_cache.hpp"
#include "mirror_catalog/mirror_catalog.hpp"
#include "nightly/nightly.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::releases {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::uint64_t release_file_limit = 1 << 20;

bool client_tag(std::string_view tag) {
  if (tag.size() >= 2 && tag[0] == 'v' && tag[1] >= '0' && tag[1] <= '9') return true;
  return tag == "nightly" || tag.starts_with("nightly-");
}

std::string string_at(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

void sort_newest_first(std::vector<PlatformRelease>& records) {
  std::stable_sort(records.begin(), records.end(), [](const PlatformRelease& a, const PlatformRelease& b) {
    return backend::compare_release_tags(a.tag, b.tag) > 0;
  });
}

}  // namespace

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::vector<PlatformRelease> read_release_list(const Json& value, const std::optional<std::string>& asset_name,
                                               const std::function<bool(std::string_view tag)>& keep) {
  std::vector<PlatformRelease> out;
  if (!value.is_array()) return out;
  for (const auto& release : value) {
    if (!release.is_object()) continue;
    std::string tag = string_at(release, "tag_name");
    if (auto draft = release.find("draft"); draft != release.end() && draft->is_boolean() && draft->get<bool>())
      continue;
    if (!keep(tag)) continue;
    PlatformRelease record;
    if (auto assets = release.find("assets"); asset_name && assets != release.end() && assets->is_array()) {
      for (const auto& asset : *assets) {
        if (!asset.is_object() || string_at(asset, "name") != *asset_name) continue;
        auto size = asset.find("size");
        // A whole number that is not negative; 1.5 and -1 are no size.
        if (size == asset.end() || !size->is_number_integer() ||
            (!size->is_number_unsigned() && size->get<std::int64_t>() < 0))
          continue;
        record.platform_download =
            PlatformDownload{downloads::github_release_download_url(tag, *asset_name), size->get<std::uint64_t>()};
        break;
      }
    }
    record.name = string_at(release, "name");
    record.notes = normalize_line_ends(string_at(release, "body"));
    std::string published = string_at(release, "published_at");
    record.day = published.substr(0, std::min<std::size_t>(published.size(), 10));
    if (published.size() >= 16 && starts_character(published, 11) && starts_character(published, 16))
      record.time = published.substr(11, 5);
    if (auto pre = release.find("prerelease"); pre != release.end() && pre->is_boolean()) record.prerelease = *pre;
    record.tag = std::move(tag);
    out.push_back(std::move(record));
  }
  sort_newest_first(out);
  return out;
}

std::vector<PlatformRelease> client_releases_from_json(const Json& value,
                                                       const std::optional<std::string>& asset_name) {
  return read_release_list(value, asset_name, client_tag);
}

std::vector<PlatformRelease> snapshot_releases_from_json(const Json& value,
                                                         const std::optional<std::string>& asset_name) {
  return read_release_list(value, asset_name, [](std::string_view tag) {
    return (tag == "snapshot" || tag.starts_with("snapshot-")) && !tag.starts_with("nightly");
  });
}

std::vector<PlatformRelease> annotate_platform_releases(std::vector<PlatformRelease> releases) {
  for (auto& record : releases) {
    if (record.tag == "nightly") {
      // The moving tag: offered under the dated name its title gives, checked with the
      // files of the moving tag. A title without one keeps the moving tag and fails the check.
      if (auto dated = backend::channel_tag_from_title(backend::ReleaseChannel::nightly, record.name))
        record.tag = *dated;
      record.published_tag = "nightly";
    } else if (mirror_catalog::is_mirror_tag(record.tag)) {
      // A build of the download mirror: its signed catalogue proves it, under its own tag.
      record.published_tag = record.tag;
    } else if (backend::nightly_date(record.tag)) {
      record.prerelease = true;
    }
  }
  std::stable_sort(releases.begin(), releases.end(), [](const PlatformRelease& a, const PlatformRelease& b) {
    auto order = backend::compare_release_tags(a.tag, b.tag);
    if (order != 0) return order > 0;
    return !a.prerelease && b.prerelease;
  });
  return releases;
}

ArchiveChoice archive_choice() {
  auto settings = settings_file::load();
  auto names = backend::platform_archive_names(backend::build_os, backend::native_architecture(),
                                               backend::build_architecture, settings.game_architecture);
  if (!names) return {"corvane-windows-x64.zip", std::nullopt};
  return {names->primary, names->fallback};
}

std::vector<PlatformRelease> platform_releases_from(const Json& list) {
  auto choice = archive_choice();
  auto records = client_releases_from_json(list, choice.primary);
  // The fallback archive counts too, so an ARM64 machine still finds an x64 build.
  if (choice.fallback) {
    auto other = client_releases_from_json(list, choice.fallback);
    for (std::size_t i = 0; i < records.size() && i < other.size(); ++i)
      if (!records[i].platform_download) records[i].platform_download = other[i].platform_download;
  }
  return annotate_platform_releases(std::move(records));
}

std::expected<std::vector<PlatformRelease>, std::string> platform_releases(bool fresh) {
  const auto url = maker::client_api_prefix() + "releases?per_page=100";
  auto answer = fresh ? github::github_get_fresh(url) : github::github_get(url);
  if (!answer) return std::unexpected(answer.error());
  if (auto* json = std::get_if<Json>(&*answer)) {
    auto records = platform_releases_from(*json);
    nightly::remember_builds(records);
    return records;
  }
  return std::vector<PlatformRelease>{};
}

std::expected<std::optional<PlatformRelease>, std::string> find_on_later_pages(std::string_view tag) {
  // Ten pages are a thousand releases: a list longer than that is not walked to its end.
  constexpr int last_page = 10;
  for (int page = 2; page <= last_page; ++page) {
    auto answer = github::github_get(fmt::format("{}releases?per_page=100&page={}", maker::client_api_prefix(), page));
    if (!answer) return std::unexpected(answer.error());
    auto* json = std::get_if<Json>(&*answer);
    if (!json || !json->is_array() || json->empty()) break;
    for (auto& record : platform_releases_from(*json))
      if (record.tag == tag || record.published_tag == tag) return std::optional<PlatformRelease>(std::move(record));
  }
  return std::optional<PlatformRelease>{};
}

void merge_kept_release_list() {
  if (auto kept = github_cache::github_body(maker::client_api_prefix() + "releases?per_page=100"))
    nightly::remember_builds(platform_releases_from(*kept));
}

std::expected<PlatformRelease, std::string> release_notes(const std::optional<std::string>& tag) {
  auto records = platform_releases();
  if (!records) return std::unexpected(records.error());
  for (const auto& record : *records) {
    if (tag ? (record.tag == *tag || record.published_tag == *tag) : !record.prerelease) return record;
  }
  if (!tag) return std::unexpected(std::string("No Corvane release is published yet."));
  auto older = find_on_later_pages(*tag);
  if (!older) return std::unexpected(older.error());
  if (*older) return std::move(**older);
  return std::unexpected(fmt::format("No Corvane release is tagged {}.", *tag));
}

std::expected<std::optional<std::string>, std::string> fetch_release_file(std::string_view tag, std::string_view file) {
  downloads::HttpRequest request;
  request.url = downloads::github_release_download_url(tag, file);
  request.body_limit = release_file_limit;
  auto answer = downloads::http_send(request);
  if (!answer) return std::unexpected(fmt::format("{}: {}", downloads::display_url(request.url), answer.error().text));
  if (answer->status == 404) return std::optional<std::string>{};
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(fmt::format("{} answered {}", downloads::display_url(request.url), answer->status));
  return std::optional<std::string>(std::move(answer->body));
}

namespace {

std::expected<std::optional<std::string>, std::string> fetch_signature(std::string_view tag, std::string_view file) {
  auto bytes = fetch_release_file(tag, file);
  if (!bytes || !*bytes) return bytes;
  return std::optional<std::string>(text::lossy_utf8(**bytes));
}

}  // namespace

std::expected<std::string, std::string> stable_signed_checksum(std::string_view tag, std::string_view archive) {
  if (auto known = backend::presigning_digest(backend::release_repository, tag, archive)) return *known;
  auto keys = backend::release_keys_for(backend::release_repository);
  auto sums = fetch_release_file(tag, "SHA256SUMS");
  if (!sums) return std::unexpected(sums.error());
  auto signature = fetch_signature(tag, "SHA256SUMS.sig");
  if (!signature) return std::unexpected(signature.error());
  return backend::install_gate(tag, archive, *sums, *signature, keys);
}

std::expected<std::string, std::string> nightly_signed_checksum(std::string_view source_tag, std::string_view name,
                                                                std::string_view archive) {
  auto channel = backend::release_channel(source_tag);
  if (channel == backend::ReleaseChannel::release)
    return std::unexpected(fmt::format("{} is not a Corvane release.", source_tag));
  auto keys = backend::release_keys_for(backend::release_repository);
  auto sums = fetch_release_file(source_tag, "SHA256SUMS");
  if (!sums) return std::unexpected(sums.error());
  auto signature = fetch_signature(source_tag, "SHA256SUMS.v2.sig");
  if (!signature) return std::unexpected(signature.error());
  return backend::dated_build_signed_checksum(channel, name, archive, *sums, *signature, keys);
}

}  // namespace corvane::releases
