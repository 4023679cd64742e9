#pragma once

// The pack folders of the game home and what they hold: "ports", one folder per ported pack
// (its pack.json is a port_pack::Pack), and "corvane-packs", one folder per modpack installed
// from the mod catalogue (its pack.json is an Installed record). Listings come in two kinds:
// the lenient ones that the instance list uses leave out whatever does not read; the strict
// ones stop at the first error.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "instances/store.hpp"
#include "port_pack/port_pack.hpp"

namespace corvane::instances {

// A ported pack as the instance list sees it: id (the folder's name, read lossily), display
// name (the pack's name, else the id) and folder.
using PortedPackEntry = PackEntry;

// pack.json of a modpack installed from the mod catalogue.
struct Installed {
  std::string id;  // the catalogue id, also the folder's name under corvane-packs
  std::string name;
  std::string version;
  std::string sha256;
  std::vector<std::string> mods;  // each begins with the mod's id and one space
  std::filesystem::path folder;   // where it was read from; never stored
};

// <game home>/ports, <game home>/corvane-packs, and a pack's game folder <pack folder>/home.
std::filesystem::path ports_dir();
std::filesystem::path shared_packs_folder();
std::filesystem::path game_dir_of(const std::filesystem::path& pack_folder);

// The folder of the pack called `name` (a typed name or a record's id) inside `parent`; the
// name must be one safe path component.
std::expected<std::filesystem::path, std::string> pack_folder_in(const std::filesystem::path& parent,
                                                                 std::string_view name);

// Pack records are small; the cap keeps a damaged file from filling memory.
inline constexpr std::uint64_t pack_record_limit = 64ull << 20;

// The whole file parsed by `parse`; any failure is "{path}: {error}".
template <class T>
std::expected<T, std::string> read_json_file(const std::filesystem::path& path,
                                             std::expected<T, std::string> (*parse)(std::string_view)) {
  auto bytes = files::read(path, pack_record_limit);
  if (!bytes) return std::unexpected(bytes.error());
  auto record = parse(*bytes);
  if (!record) return std::unexpected(fmt::format("{}: {}", path.string(), record.error()));
  return record;
}

// The file whole, refused when larger than `limit` bytes with the reason "file too large"
// (exactly the limit is read). Other failures as the system gives them.
std::expected<std::string, files::ReadError> read_capped(const std::filesystem::path& path, std::uint64_t limit);

// The folder's entries; an empty listing when the folder does not exist (a dangling link is
// an error); other failures "{path}: {error}".
std::expected<std::vector<std::filesystem::directory_entry>, std::string> read_folder_or_empty(
    const std::filesystem::path& folder);

// Installed records: `folder` is left empty by the parser and set by the reader.
std::expected<Installed, std::string> parse_pack_record(std::string_view bytes);
// Also refused: an id that is not one safe path component.
std::expected<Installed, std::string> read_pack_record(const std::filesystem::path& folder);
// Replaces <folder>/pack.json whole (keys id, name, version, sha256, mods).
std::expected<void, std::string> write_pack_record(const Installed& record, const std::filesystem::path& folder);
// True when <folder>/pack.json reads as an Installed record.
bool pack_folder_holds_record(const std::filesystem::path& folder);

// The entry of the ported pack in `folder`, from its pack.json.
std::expected<PortedPackEntry, std::string> read_ported_pack(const std::filesystem::path& folder);

// Lenient: the ported packs of the folder's pack sub-folders, in listing order.
std::vector<PortedPackEntry> ported_packs_of(const std::filesystem::path& folder);
// Lenient: the installed packs of the folder's pack sub-folders, by lower-cased name
// (Unicode), equal names in listing order.
std::vector<Installed> sorted_folder_entries(const std::filesystem::path& folder);
// Lenient: the installed packs of the folders' pack sub-folders, folder after folder, in
// listing order.
std::vector<Installed> pack_records_in(const std::vector<std::filesystem::path>& folders);
// Strict, in listing order: the first entry or record that does not read ends the walk with
// its error. A folder that cannot be opened gives an empty list.
std::expected<std::vector<PortedPackEntry>, std::string> collect_ports(const std::filesystem::path& folder);
std::expected<std::vector<Installed>, std::string> collect_packs(const std::filesystem::path& folder);
// Strict over real folders only: the folder listed by read_folder_or_empty (its error ends
// the walk), links and entries without pack.json passed over, the first entry whose metadata
// or pack.json does not read ends the walk with its error.
std::expected<std::vector<PortedPackEntry>, std::string> folder_entries(const std::filesystem::path& folder);
// The installed packs of <game home>/corvane-packs, as sorted_folder_entries gives them.
std::vector<Installed> shared_pack_files();

// What the instance list joins (lenient): the ported packs of <game home>/ports in listing
// order, and the installed packs of <game home>/corvane-packs sorted as sorted_folder_entries
// gives them, each as an id, display name and folder.
std::vector<PackEntry> ported_pack_entries(const std::filesystem::path& game_home);
std::vector<PackEntry> shared_pack_entries(const std::filesystem::path& game_home);
// An installed pack as the instance list sees it: its record's id, name (else the id) and folder.
PackEntry shared_pack_entry(Installed record);

// Copies a ported pack's resource packs into its game folder <folder>/home and replaces
// <folder>/profile-resourcepacks.json with the report. Runs after an import or port and
// before the pack is played; a failure is one line on standard error and the caller goes on
// (the previous report stays when the staging failed).
void stage_resource_packs(const std::filesystem::path& pack_folder);

// An installed pack's record as an entry of the list ("pack:{id}"), and each of a walk's
// records appended in order.
Instance pack_folder_entry(const Store& store, Installed record);
void append_pack_entries(const Store& store, std::vector<Installed> records, std::vector<Instance>& list);

// The instance list as the store assembles it, for the storage inventory: a folder of
// instances, ported packs or installed packs that cannot be listed, or a pack whose record
// does not read, is the error instead of being left out.
std::expected<std::vector<Instance>, std::string> instance_list_strict(const std::filesystem::path& game_home,
                                                                       const Store& store);

// The "carry" folders of <folder>/mods/<entry> that hold corvane-mod.toml, sorted by path.
std::vector<std::filesystem::path> carried_content_mods(const std::filesystem::path& folder);

// What the import and port summaries show of a ported pack's folder.
struct PortedPack {
  std::string folder_name;
  std::string display_name;
  std::filesystem::path folder;
  port_pack::Pack pack;
  std::vector<port_pack::Row> coverage;
  // The resource packs that did not become available, sorted, without repeats.
  std::vector<std::string> notes;
  // Inventory records of class "content" and tier "data" whose key has no old-layout row.
  std::uint64_t ready_content = 0;
};

// Reads the folder's pack.json (its error fails the whole), the two staging reports,
// coverage.json and inventory.json (each of these empty when it does not read). Imports
// and ports nothing.
std::expected<PortedPack, std::string> import_and_port_pack(const std::filesystem::path& folder);

}  // namespace corvane::instances

namespace corvane::json {
template <>
struct RecordOf<instances::Installed> {
  static const Record<instances::Installed>& get();
};
}  // namespace corvane::json
