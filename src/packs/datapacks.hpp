#pragma once

// The data packs of a world: its datapacks/ folder (one ZIP file or folder each) and the
// switched-off ids in its datapacks.json. Installing or removing a pack only makes the world
// forget any earlier choice about it; the game switches a new pack on when the world opens.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct DataPack {
  std::string name;  // the entry's file name, with its extension
  std::filesystem::path path;
  std::string description;
  bool enabled = true;
};

namespace datapacks {

// One entry of a datapacks/ folder: a .zip file (any case) or a folder with a pack.mcmeta
// that is JSON. `disabled` are ids ("file/{name}").
std::optional<DataPack> pack_entry(const std::filesystem::path& entry, const std::vector<std::string>& disabled);

// The world's datapacks.json, keys in file order; an empty object on any failure.
nlohmann::ordered_json read_datapacks_json(const std::filesystem::path& world);

// Sorted by lower-cased name. Never fails.
std::vector<DataPack> list_for_world(const std::filesystem::path& world);
// The pack named so, or so with ".zip"; "No data pack {name} in {folder}".
std::expected<DataPack, std::string> find_data_pack(const std::filesystem::path& world, std::string_view name);
// Drops "file/{name}" from "enabled" and "disabled"; the file is replaced atomically, and
// only when something was dropped.
std::expected<void, std::string> update_datapacks_file(const std::filesystem::path& world, std::string_view name);
std::expected<void, std::string> remove_data_pack(const std::filesystem::path& world, const DataPack& pack);
// Checks the ZIP (a pack.mcmeta that is JSON, a data/ folder), then copies it under the
// first free name (taken with O_EXCL). A failed install leaves no file behind.
std::expected<DataPack, std::string> install_pack(const std::filesystem::path& world,
                                                  const std::filesystem::path& file);

struct KindCount {
  std::string kind;
  std::uint64_t files = 0;
  friend bool operator==(const KindCount&, const KindCount&) = default;
};
struct PackKinds {
  std::vector<KindCount> read;    // kinds the Corvane client reads
  std::vector<KindCount> unread;  // the rest
};
std::expected<PackKinds, std::string> count_kinds(const std::filesystem::path& file);

}  // namespace datapacks
}  // namespace corvane
