#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirror_catalog/state.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::mirror_catalog {

using Json = nlohmann::ordered_json;

struct ListedFile {
  std::vector<std::string> urls;  // one per effective base, the download mirror's first
  std::string sha256;
  std::uint64_t size = 0;
};

std::optional<ListedFile> find_file(const LoadedCatalog& catalog, std::string_view tag, std::string_view name);
std::expected<void, std::string> check_listed(const LoadedCatalog& catalog, std::string_view tag, std::string_view file,
                                              std::string_view expected);
std::optional<ListedFile> find_listed_url(const LoadedCatalog& catalog, std::string_view address);

std::optional<std::string> listed_digest(std::string_view tag, std::string_view name);

// Nothing was asked: the gate is not Open, or every base answered 404.
struct NotUsed {
  bool gate_not_open = false;
};
using MirrorDownload = std::expected<std::variant<NotUsed, std::unique_ptr<release_mirror::Reader>>, std::string>;

// The listed file from the bases in turn; its body checks size and digest while it is read.
MirrorDownload get_from_mirrors(const ListedFile& file);
MirrorDownload get_release_download(std::string_view address);

// None when the address is not listed; else the whole checked body, or an error text.
std::expected<std::optional<std::string>, std::string> fetch_listed(const LoadedCatalog& catalog,
                                                                    std::string_view address);
std::expected<std::optional<std::string>, std::string> find_in_current(std::string_view address);

Json github_release_object(const CatalogRelease& release, const CatalogBuild& build);
Json merge_into_github_answer(std::string_view url, Json answer, const LoadedCatalog* catalog);
Json merge_into_release_list(const Json& answer, const LoadedCatalog* catalog);

}  // namespace corvane::mirror_catalog
