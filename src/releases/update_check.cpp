#include "releases/update_check.hpp"

#include <algorithm>

#include "backend/platform_archives.hpp"
#include "backend/release_tags.hpp"
#include "backend/self_update.hpp"
#include "backend/versions.hpp"
#include "github/client.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::releases {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t tag_fetches = 3;

// A mirror launcher build counts only as a newer build of the running version.
bool fitting(std::string_view tag) {
  return !backend::is_mirror_launcher_tag(tag) || backend::is_newer_mirror_build(tag, backend::running_launcher_tag());
}

bool has_asset(const std::vector<PlatformRelease>& records) {
  return std::any_of(records.begin(), records.end(), [](const auto& r) { return r.platform_download.has_value(); });
}

std::optional<Json> github_json(const std::string& url) {
  auto answer = github::github_get(url);
  if (!answer) return std::nullopt;
  if (auto* json = std::get_if<Json>(&*answer)) return std::move(*json);
  return std::nullopt;
}

}  // namespace

std::vector<PlatformRelease> launcher_releases_from_json(const Json& value,
                                                         const std::optional<std::string>& asset_name) {
  return read_release_list(value, asset_name, [](std::string_view tag) {
    return backend::launcher_tag_version(tag).has_value() && fitting(tag);
  });
}

std::optional<std::string> launcher_asset_name() {
  if (backend::appimage_path()) return std::nullopt;
  auto row = backend::platform_asset_row(backend::build_os, backend::build_architecture);
  if (!row) return std::nullopt;
  return std::string(row->launcher);
}

std::vector<PlatformRelease> launcher_release_candidates(const Json& list) {
  const auto asset = launcher_asset_name();
  auto records = launcher_releases_from_json(list, asset);
  if (!has_asset(records)) {
    std::vector<std::string> tags;
    for (std::string_view prefix : {"launcher@", "launcher-v"}) {
      if (!tags.empty()) break;
      auto refs = github_json(maker::client_api_prefix() + "git/matching-refs/tags/" + std::string(prefix));
      if (!refs || !refs->is_array()) continue;
      for (const auto& ref : *refs) {
        auto name = ref.is_object() ? ref.find("ref") : ref.end();
        if (!ref.is_object() || name == ref.end() || !name->is_string()) continue;
        std::string text = name->get<std::string>();
        if (!text.starts_with("refs/tags/")) continue;
        text.erase(0, 10);
        if (backend::launcher_tag_version(text) && fitting(text)) tags.push_back(std::move(text));
      }
      std::stable_sort(tags.begin(), tags.end(),
                       [](const auto& a, const auto& b) { return backend::compare_release_tags(a, b) > 0; });
    }
    for (std::size_t i = 0; i < tags.size() && i < tag_fetches; ++i) {
      auto release = github_json(maker::client_api_prefix() + "releases/tags/" + tags[i]);
      if (!release) continue;
      auto found = launcher_releases_from_json(Json::array({*release}), asset);
      if (has_asset(found)) {
        records = std::move(found);
        break;
      }
    }
  }
  std::erase_if(records, [](const PlatformRelease& r) { return !fitting(r.tag); });
  return records;
}

std::optional<PlatformRelease> pick_launcher_update(const std::vector<PlatformRelease>& candidates) {
  for (const auto& candidate : candidates) {
    if (!candidate.platform_download || !fitting(candidate.tag)) continue;
    if (backend::compare_launcher_versions(candidate.tag, backend::running_launcher_tag()) > 0) return candidate;
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<PlatformRelease> update_candidates(const std::vector<PlatformRelease>& releases) {
  std::vector<PlatformRelease> out;
  for (const auto& r : releases)
    if (!r.prerelease) out.push_back(r);
  return out;
}

std::optional<PlatformRelease> client_update(const std::vector<PlatformRelease>& releases,
                                             const std::vector<std::string>& installed) {
  for (const auto& candidate : update_candidates(releases)) {
    if (!candidate.platform_download) continue;
    for (const auto& tag : installed)
      if (tag == candidate.tag || backend::compare_release_tags(tag, candidate.tag) > 0) return std::nullopt;
    return candidate;
  }
  return std::nullopt;
}

std::expected<UpdateCheck, std::string> check_for_updates() {
  auto answer = github::github_get_fresh(maker::client_api_prefix() + "releases?per_page=100");
  if (!answer) return std::unexpected(answer.error());
  Json list = Json::array();
  if (auto* json = std::get_if<Json>(&*answer)) list = std::move(*json);
  UpdateCheck check;
  check.client = client_update(platform_releases_from(list), backend::installed_versions());
  // Reinstalling for another architecture concerns Windows on ARM64 only: Linux builds have one.
  check.launcher = pick_launcher_update(launcher_release_candidates(list));
  return check;
}

}  // namespace corvane::releases
