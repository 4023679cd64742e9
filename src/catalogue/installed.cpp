#include "catalogue/installed.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cstdio>

#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"

namespace corvane::json {

namespace {
constexpr UnitNames<installed::SourceId, 3> source_names{{{{installed::SourceId::modrinth, "modrinth"},
                                                           {installed::SourceId::curse_forge, "curse-forge"},
                                                           {installed::SourceId::corvane, "corvane"}}}};
constexpr UnitNames<installed::Kind, 5> kind_names{{{{installed::Kind::resource_pack, "resource-pack"},
                                                     {installed::Kind::modpack, "modpack"},
                                                     {installed::Kind::mod, "mod"},
                                                     {installed::Kind::shader, "shader"},
                                                     {installed::Kind::data_pack, "data-pack"}}}};
}  // namespace

template <>
struct Codec<installed::SourceId> {
  static std::expected<installed::SourceId, std::string> decode(const Json& j) { return source_names.read(j); }
  static OrderedJson encode(const installed::SourceId& v) { return std::string(source_names.name(v)); }
};

template <>
struct Codec<installed::Kind> {
  static std::expected<installed::Kind, std::string> decode(const Json& j) { return kind_names.read(j); }
  static OrderedJson encode(const installed::Kind& v) { return std::string(kind_names.name(v)); }
};

template <>
struct RecordOf<installed::Entry> {
  static const Record<installed::Entry>& get() {
    using T = installed::Entry;
    static const auto record = Record<T>({.name = "Entry"})
                                   .required("source", &T::source)
                                   .required("project", &T::project)
                                   .required("slug", &T::slug)
                                   .required("title", &T::title)
                                   .required("kind", &T::kind)
                                   .required("version", &T::version)
                                   .required("number", &T::number)
                                   .required("file", &T::file)
                                   .required("checksum", &T::checksum)
                                   .required("page", &T::page)
                                   .field("dependency", &T::dependency)
                                   .field("verdict", &T::verdict, Written::when_set)
                                   .field("skipped", &T::skipped, Written::when_not_empty)
                                   .field("namespaces", &T::namespaces, Written::when_not_empty);
    return record;
  }
};

}  // namespace corvane::json

namespace corvane::installed {

namespace fs = std::filesystem;

namespace {

// The list is a few kilobytes; a file near this size is not ours.
constexpr std::uint64_t list_limit = 64ull << 20;
constexpr std::array<std::string_view, 5> content_folders{"mods", "shaderpacks", "resourcepacks", "corvane-mods",
                                                          "corvane-native-mods"};

// The elements of `entries`, from the object or from the array form holding the entries array.
std::optional<json::Json> entries_of(const json::Json& document) {
  if (document.is_object()) {
    auto it = document.find("entries");
    if (it == document.end() || !it->is_array()) return std::nullopt;
    return *it;
  }
  if (document.is_array() && document.size() == 1 && document[0].is_array()) return document[0];
  return std::nullopt;
}

}  // namespace

bool is_content_folder(std::string_view relative) {
  const fs::path path{std::string(relative)};
  if (path.has_root_path()) return false;
  auto part = path.begin();
  if (part == path.end()) return false;
  if (std::find(content_folders.begin(), content_folders.end(), part->string()) == content_folders.end()) return false;
  if (++part == path.end()) return false;
  for (; part != path.end(); ++part) {
    const std::string name = part->string();
    if (name.empty() || name == "." || name == "..") return false;
  }
  return true;
}

std::vector<Entry> read_installed_list(const fs::path& game_folder) {
  std::vector<Entry> out;
  auto bytes = files::read_raw(game_folder / "mod-browser.json", list_limit);
  if (!bytes) return out;
  // Read within the depth limit; a key given twice in the document refuses it.
  auto document = json::parse_strict<json::Json>(*bytes);
  if (!document) return out;
  auto entries = entries_of(*document);
  if (!entries) return out;
  for (const auto& element : *entries) {
    auto entry = json::RecordOf<Entry>::get().read(element);
    if (!entry) continue;
    if (!is_content_folder(entry->file)) {
      std::fprintf(stderr, "%s\n",
                   fmt::format("mod-browser.json: left out {}, whose file {} isn't in a pack or mod folder",
                               entry->title, entry->file)
                       .c_str());
      continue;
    }
    out.push_back(std::move(*entry));
  }
  return out;
}

}  // namespace corvane::installed
