#include "mirror_catalog/lookups.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "backend/endpoints.hpp"
#include "mirror_catalog/mirror_get.hpp"
#include "nightly/nightly.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::mirror_catalog {

namespace {

ListedFile listed(const LoadedCatalog& catalog, const std::string& path, const std::string& sha256, std::uint64_t size) {
  ListedFile out{{}, sha256, size};
  for (const auto& base : catalog.bases) out.urls.push_back(base + "/" + path);
  return out;
}

std::vector<Json> mirrored_builds(const LoadedCatalog& catalog) {
  std::vector<Json> objects;
  for (const auto& release : catalog.catalog.releases)
    if (release.build) objects.push_back(github_release_object(release, *release.build));
  std::stable_sort(objects.begin(), objects.end(), [](const Json& a, const Json& b) {
    bool ta = a.contains("tag_name") && a["tag_name"].is_string();
    bool tb = b.contains("tag_name") && b["tag_name"].is_string();
    if (ta != tb) return ta;
    return ta && a["tag_name"].get<std::string>() > b["tag_name"].get<std::string>();
  });
  return objects;
}

}  // namespace

std::optional<ListedFile> find_file(const LoadedCatalog& catalog, std::string_view tag, std::string_view name) {
  const auto& releases = catalog.catalog.releases;
  auto release = std::find_if(releases.begin(), releases.end(), [&](const auto& r) { return r.tag == tag; });
  if (release == releases.end()) return std::nullopt;
  auto file = std::find_if(release->files.begin(), release->files.end(), [&](const auto& f) { return f.name == name; });
  if (file == release->files.end()) return std::nullopt;
  return listed(catalog, file->path, file->sha256, file->size);
}

std::expected<void, std::string> check_listed(const LoadedCatalog& catalog, std::string_view tag, std::string_view file,
                                              std::string_view expected) {
  auto found = find_file(catalog, tag, file);
  if (!found) return std::unexpected(fmt::format("Corvane's mirror catalog doesn't list {}/{} now", tag, file));
  if (found->sha256 != expected)
    return std::unexpected(fmt::format("Corvane's mirror catalog lists other bytes for {}/{} now", tag, file));
  return {};
}

std::optional<ListedFile> find_listed_url(const LoadedCatalog& catalog, std::string_view address) {
  std::optional<std::string_view> version;
  if (auto q = address.find('?'); q != std::string_view::npos) {
    auto query = address.substr(q + 1);
    if (!query.starts_with("v=") || query.size() == 2) return std::nullopt;
    version = query.substr(2);
    address = address.substr(0, q);
  }
  for (const auto& object : catalog.catalog.objects) {
    if (object.url != address) continue;
    if (version && !std::string_view(object.sha256).starts_with(*version)) continue;
    return listed(catalog, object.path, object.sha256, object.size);
  }
  return std::nullopt;
}

std::optional<std::string> listed_digest(std::string_view tag, std::string_view name) {
  auto loaded = load_catalog();
  if (!loaded || !*loaded) return std::nullopt;
  auto found = find_file(**loaded, tag, name);
  if (!found) return std::nullopt;
  return found->sha256;
}

MirrorDownload get_from_mirrors(const ListedFile& file) {
  if (probe_gate(clock().now(), false) != GateAnswer::open) return NotUsed{true};
  std::optional<std::string> unreachable;
  for (const auto& url : file.urls) {
    auto answer = mirror_catalog::mirror_get(url);
    if (!answer) {
      if (answer.error().starts_with("No connection")) {
        unreachable = answer.error();
        continue;
      }
      return std::unexpected(answer.error());
    }
    if (std::holds_alternative<mirror_catalog::NotFound>(*answer)) continue;
    return release_mirror::checking_reader(std::move(std::get<downloads::HttpStream>(*answer).body), file.sha256,
                                           file.size, url);
  }
  if (unreachable) return std::unexpected(*unreachable);
  return NotUsed{false};
}

std::expected<std::optional<std::string>, std::string> fetch_listed(const LoadedCatalog& catalog,
                                                                    std::string_view address) {
  auto file = find_listed_url(catalog, address);
  if (!file) return std::optional<std::string>{};
  auto download = get_from_mirrors(*file);
  if (!download) return std::unexpected(download.error());
  if (auto* not_used = std::get_if<NotUsed>(&*download)) {
    if (not_used->gate_not_open)
      return std::unexpected(
          fmt::format("{} was not asked: GitHub no longer hides Corvane, so its mirror isn't used", file->urls.front()));
    return std::unexpected(fmt::format("{} answered 404", file->urls.front()));
  }
  auto& reader = std::get<std::unique_ptr<release_mirror::Reader>>(*download);
  auto bytes = release_mirror::read_to_end(*reader, UINT64_MAX);
  if (!bytes) return std::unexpected("Download interrupted: " + bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<std::optional<std::string>, std::string> find_in_current(std::string_view address) {
  auto loaded = load_catalog();
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::optional<std::string>{};
  return fetch_listed(**loaded, address);
}

MirrorDownload get_release_download(std::string_view address) {
  auto loaded = load_catalog();
  if (!loaded || !*loaded) return NotUsed{};
  auto prefix = maker::client_release_download_prefix();
  if (!address.starts_with(prefix)) return NotUsed{};
  auto rest = address.substr(prefix.size());
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return NotUsed{};
  auto file = find_file(**loaded, rest.substr(0, slash), rest.substr(slash + 1));
  if (!file) return NotUsed{};
  return get_from_mirrors(*file);
}

Json github_release_object(const CatalogRelease& release, const CatalogBuild& build) {
  Json object;
  object["tag_name"] = release.tag;
  object["name"] = build.title;
  object["body"] = build.notes;
  object["draft"] = false;
  object["prerelease"] = false;
  object["published_at"] = build.published_at;
  Json assets = Json::array();
  for (const auto& file : release.files) assets.push_back(Json{{"name", file.name}, {"size", file.size}});
  object["assets"] = std::move(assets);
  return object;
}

Json merge_into_github_answer(std::string_view url, Json answer, const LoadedCatalog* catalog) {
  if (!catalog) return answer;
  auto releases = fmt::format("{}/repos/{}/{}/releases", endpoints::url(endpoints::github_api), maker::organisation,
                              maker::client_repository);
  std::string_view rest = url.starts_with(releases) ? url.substr(releases.size()) : std::string_view{};
  auto path = rest.substr(0, rest.find('?'));
  if (path.size() >= 6 && path.starts_with("/tags/")) {
    auto tag = path.substr(6);
    const auto& list = catalog->catalog.releases;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.tag == tag; });
    if (it != list.end() && it->build) return github_release_object(*it, *it->build);
    return answer;
  }
  if (auto q = url.find('?'); q != std::string_view::npos) {
    auto query = url.substr(q + 1);
    while (true) {
      auto amp = query.find('&');
      auto parameter = query.substr(0, amp);
      if (parameter.starts_with("page=") && parameter != "page=1") return answer;
      if (amp == std::string_view::npos) break;
      query = query.substr(amp + 1);
    }
  }
  if (!answer.is_array()) return answer;
  for (auto& object : mirrored_builds(*catalog)) answer.push_back(std::move(object));
  return answer;
}

Json merge_into_release_list(const Json& answer, const LoadedCatalog* catalog) {
  Json out = answer;
  if (!out.is_array() || !catalog) return out;
  for (auto& object : mirrored_builds(*catalog)) out.push_back(std::move(object));
  return out;
}

}  // namespace corvane::mirror_catalog
