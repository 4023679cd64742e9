#pragma once

// Where the native-mod tool chain takes files from: GitHub, the download mirror's catalogued
// copy, or the copy pinned in the launcher. Every byte from a mirror, and every file the
// pinned list names, is checked against its digest and size before anyone uses it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirror_catalog/state.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::releases {

using ByteStream = std::unique_ptr<release_mirror::Reader>;

// The answer body of GitHub (or any address GitHub's rules allow); none when it answers 404.
std::expected<std::optional<ByteStream>, std::string> open_github_url(std::string_view url);

// The catalogue's copy of the address, checked against the catalogue and the pinned list;
// none when the catalogue does not list it.
std::expected<std::optional<ByteStream>, std::string> open_mirror_url(const mirror_catalog::LoadedCatalog& catalog,
                                                                      std::string_view url);

// GitHub first; only when GitHub has no such file, the copy the current catalogue lists.
// "{url} answered 404" when neither has it.
std::expected<ByteStream, std::string> open_github_or_mirror(std::string_view url);

// The digest and size a file must have: the catalogue's listing first, else the pinned list.
struct ExpectedFile {
  std::string sha256;
  std::uint64_t size = 0;
};
std::optional<ExpectedFile> pinned_index_asset(const mirror_catalog::LoadedCatalog* catalog, std::string_view url,
                                               std::string_view pinned_list);

// A pinned copy of a mods-site file is the pinned bytes or nothing: files the list does not
// name pass unchanged.
std::expected<std::string, std::string> pinned_site_file(std::string_view url, std::string bytes,
                                                         std::string_view pinned_list);

// The download mirror's copy of a file the pinned list names, read whole (at most its pinned
// size and one byte) and accepted only with the pinned size and digest. None when the mirror
// is off, the list does not name the file or GitHub does not hide the maker.
std::expected<std::optional<std::string>, std::string> fetch_pinned_from_mirror(std::string_view url,
                                                                                std::string_view pinned_list);
std::expected<std::optional<std::string>, std::string> fetch_pinned_from_mirror(std::string_view url);

// GitHub first; on its 404, the mirror's pinned copy; "{url} answered 404" when neither.
std::expected<ByteStream, std::string> open_with_mirror_fallback(std::string_view url);

// One way of fetching an asset: its bytes, none when this source has no such file, or an
// error that stops the fetch.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::expected<std::optional<std::string>, std::string> fetch(std::string_view path) = 0;
};

// An asset the pinned list names, from the primary source and else the fallback, accepted
// only with the pinned digest and size. A path the list does not name is refused before any
// request.
std::expected<std::string, std::string> fetch_pinned_asset(std::string_view path, std::string_view pinned_list,
                                                           AssetSource& primary, AssetSource& fallback);

}  // namespace corvane::releases
