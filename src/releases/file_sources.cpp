#include "releases/file_sources.hpp"

#include <fmt/format.h>

#include "backend/endpoints.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "github/client.hpp"
#include "i18n/i18n.hpp"
#include "mirror_catalog/listed_file.hpp"
#include "mirror_catalog/lookups.hpp"
#include "mirror_catalog/mirror_get.hpp"

namespace corvane::releases {

namespace {

// The bytes when they are exactly the expected file; the mirror catalogue's sentence otherwise.
std::expected<std::string, std::string> check_expected(const ExpectedFile& expected, std::string_view name,
                                                       std::string bytes) {
  mirror_catalog::ListedFileCheck listed{expected.size, expected.sha256, std::string(name)};
  auto checked =
      mirror_catalog::check_listed_file(listed, std::make_unique<release_mirror::MemoryReader>(std::move(bytes)));
  if (!checked) return std::unexpected(checked.error());
  return release_mirror::read_to_end(**checked, expected.size + 1);
}

}  // namespace

std::expected<std::optional<ByteStream>, std::string> open_github_url(std::string_view url) {
  auto answer = github::github_api_get(url);
  if (!answer) return std::unexpected(answer.error());
  if (std::holds_alternative<github::ApiMissing>(*answer)) return std::optional<ByteStream>{};
  auto& response = std::get<downloads::HttpResponse>(*answer);
  return std::optional<ByteStream>(std::make_unique<release_mirror::MemoryReader>(std::move(response.body)));
}

std::optional<ExpectedFile> pinned_index_asset(const mirror_catalog::LoadedCatalog* catalog, std::string_view url,
                                               std::string_view pinned_list) {
  if (catalog)
    if (auto listed = mirror_catalog::find_listed_url(*catalog, url)) return ExpectedFile{listed->sha256, listed->size};
  if (auto pinned = release_mirror::pinned_digest_for_url(pinned_list, url))
    return ExpectedFile{pinned->sha256, pinned->size};
  return std::nullopt;
}

std::expected<std::string, std::string> pinned_site_file(std::string_view url, std::string bytes,
                                                         std::string_view pinned_list) {
  auto pinned = release_mirror::pinned_digest_for_url(pinned_list, url);
  if (!pinned) return bytes;
  return check_expected({pinned->sha256, pinned->size}, url, std::move(bytes));
}

std::expected<std::optional<ByteStream>, std::string> open_mirror_url(const mirror_catalog::LoadedCatalog& catalog,
                                                                      std::string_view url) {
  auto fetched = mirror_catalog::fetch_listed(catalog, url);
  if (!fetched) return std::unexpected(fetched.error());
  if (!*fetched) return std::optional<ByteStream>{};
  auto checked = pinned_site_file(url, std::move(**fetched), release_mirror::built_in_digest_list());
  if (!checked) return std::unexpected(checked.error());
  return std::optional<ByteStream>(std::make_unique<release_mirror::MemoryReader>(std::move(*checked)));
}

std::expected<ByteStream, std::string> open_github_or_mirror(std::string_view url) {
  auto github = open_github_url(url);
  if (!github) return std::unexpected(github.error());
  if (*github) return std::move(**github);
  auto mirrored = mirror_catalog::find_in_current(url);
  if (!mirrored) return std::unexpected(mirrored.error());
  if (!*mirrored) return std::unexpected(fmt::format("{} answered 404", url));
  auto checked = pinned_site_file(url, std::move(**mirrored), release_mirror::built_in_digest_list());
  if (!checked) return std::unexpected(checked.error());
  return ByteStream(std::make_unique<release_mirror::MemoryReader>(std::move(*checked)));
}

std::expected<std::optional<std::string>, std::string> fetch_pinned_from_mirror(std::string_view url,
                                                                                std::string_view pinned_list) {
  auto base = endpoints::release_mirror_override();
  auto pinned = release_mirror::pinned_digest_for_url(pinned_list, url);
  if (!base || !pinned) return std::optional<std::string>{};
  if (mirror_catalog::probe_gate(clock().now(), false) != mirror_catalog::GateAnswer::open)
    return std::optional<std::string>{};
  const std::string mirror_url = fmt::format("{}/{}", *base, pinned->path);
  auto answer = mirror_catalog::mirror_get(mirror_url);
  if (!answer) return std::unexpected(answer.error());
  if (std::holds_alternative<mirror_catalog::NotFound>(*answer))
    return std::unexpected(fmt::format("{} answered 404", mirror_url));
  auto& body = *std::get<downloads::HttpStream>(*answer).body;
  auto bytes = release_mirror::read_to_end(body, pinned->size + 1);
  if (!bytes) return std::unexpected(fmt::format("Download interrupted: {}", bytes.error()));
  if (bytes->size() != pinned->size || digest::sha256_hex(*bytes) != pinned->sha256)
    return std::unexpected(
        i18n::format("{url} is not the copy this launcher knows, so nothing from Corvane's download mirror was used.",
                     {{"url", std::string(url)}}));
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<std::optional<std::string>, std::string> fetch_pinned_from_mirror(std::string_view url) {
  return fetch_pinned_from_mirror(url, release_mirror::built_in_digest_list());
}

std::expected<ByteStream, std::string> open_with_mirror_fallback(std::string_view url) {
  auto github = open_github_url(url);
  if (!github) return std::unexpected(github.error());
  if (*github) return std::move(**github);
  auto mirrored = fetch_pinned_from_mirror(url);
  if (!mirrored) return std::unexpected(mirrored.error());
  if (!*mirrored) return std::unexpected(fmt::format("{} answered 404", url));
  return ByteStream(std::make_unique<release_mirror::MemoryReader>(std::move(**mirrored)));
}

std::expected<std::string, std::string> fetch_pinned_asset(std::string_view path, std::string_view pinned_list,
                                                           AssetSource& primary, AssetSource& fallback) {
  auto expected = pinned_index_asset(nullptr, path, pinned_list);
  if (!expected)
    return std::unexpected(fmt::format("Corvane's mirror catalog doesn't list {}, so it was not downloaded.", path));
  std::optional<std::string> remembered;
  auto first = primary.fetch(path);
  if (!first) return std::unexpected(first.error());
  if (*first) {
    auto checked = check_expected(*expected, path, std::move(**first));
    if (checked) return checked;
    remembered = checked.error();
  }
  auto second = fallback.fetch(path);
  if (!second) return std::unexpected(second.error());
  if (*second) return check_expected(*expected, path, std::move(**second));
  if (remembered) return std::unexpected(*remembered);
  return std::unexpected(fmt::format("{} answered 404", path));
}

}  // namespace corvane::releases
