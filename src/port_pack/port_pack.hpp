#pragma once

// The records a ported pack leaves in its folder under the game home's "ports": the pack's
// description (pack.json), the staging reports of its resource packs, the coverage rows and
// the inventory with the facts read from each mod's jar. The launcher reads them strictly
// (any fault fails the whole file); writing follows the same field tables.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/json_record.hpp"

namespace corvane::port_pack {

// One file that the pack's metadata lists.
struct PackFile {
  std::string path;  // relative to the game folder, "/" between segments
  std::optional<std::string> sha1;
  std::string client;
  std::string server;
  std::vector<std::string> downloads;
  std::optional<std::array<std::uint64_t, 2>> curseforge;  // project number, file number
  std::optional<std::string> mod_id;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> jar;
};

// pack.json of a ported pack.
struct Pack {
  std::string name;
  std::string format;
  std::string minecraft;
  std::string loader;
  std::string loader_version;
  std::vector<PackFile> files;
  std::map<std::string, std::uint64_t> overrides;
  std::uint64_t curseforge_files = 0;
};

std::expected<Pack, std::string> parse_pack(std::string_view bytes);

// What a mod's jar holds, counted by kind.
struct Census {
  std::uint64_t blockstates = 0;
  std::uint64_t item_models = 0;
  std::uint64_t recipes = 0;
  std::uint64_t loot_tables = 0;
  std::uint64_t tags = 0;
  std::uint64_t worldgen = 0;
  std::uint64_t structures = 0;
  std::uint64_t languages = 0;
  std::uint64_t textures = 0;
  std::uint64_t sounds = 0;
  std::uint64_t classes = 0;
  std::uint64_t mixin_configs = 0;
  std::uint64_t data_files = 0;
  bool pack_mcmeta = false;
};

struct JarInfo {
  std::string mod_id;
  std::string name;
  std::string version;
  std::string license;
  std::vector<std::string> depends;
  Census census;
};

// The value at the reader's position: null gives none, anything else must be a JarInfo.
std::expected<std::optional<JarInfo>, std::string> read_jar_info(json::Reader& reader);

enum class StagingState { available, missing, failed, conflict, unsupported };

// "available", ... as the file spells it.
std::string_view to_string(StagingState state);
// "Available", ... as notes show it.
std::string_view display_name(StagingState state);

struct Outcome {
  StagingState state = StagingState::available;
  std::string detail;
};

// resourcepacks.json and profile-resourcepacks.json: one outcome per resource-pack file name.
struct Report {
  std::map<std::string, Outcome> files;
};

std::expected<Report, std::string> parse_staging_report(std::string_view bytes);
// Two-space indent, the outcome's keys in the order state, detail.
std::string staging_report_json(const Report& report);
// The files of the folder's resourcepacks.json; empty when it is missing or does not read.
std::map<std::string, Outcome> read_resourcepacks_record(const std::filesystem::path& pack_folder);

enum class CoverageStatus { ported, partial, not_yet, not_needed };

std::string_view to_string(CoverageStatus status);

// One row of coverage.json.
struct Row {
  std::string key;
  std::string name;
  std::string class_;  // the file's "class"
  std::string tier;
  std::string license;
  std::string license_kind;
  CoverageStatus status = CoverageStatus::ported;
  std::string reason;
  std::string plain;
  std::uint64_t waiting = 0;
  bool old_layout = false;
};

std::expected<std::vector<Row>, std::string> parse_coverage(std::string_view bytes);

// One mod of inventory.json.
struct Record {
  std::string key;
  std::string name;
  std::string version;
  std::string path;
  std::string class_;  // the file's "class"
  std::string tier;
  std::string confidence;
  std::string source;
  std::string license;
  std::string client;
  std::string server;
  std::vector<std::string> categories;
  std::vector<std::string> depends;
  std::vector<std::string> missing;
  std::uint64_t layer = 0;
  std::optional<std::filesystem::path> jar;
  std::optional<JarInfo> info;
};

std::expected<std::vector<Record>, std::string> parse_inventory(std::string_view bytes);

// A relative path read from a pack record ("mods/a.jar"), before it names a file below a
// folder: segments separated by "/", each one safe component; no absolute path, no "..",
// no backslash, nothing empty.
std::expected<std::filesystem::path, std::string> checked_relative_path(std::string_view text);

// ---- resource-pack staging ------------------------------------------------------------
// A pack is read whole into memory (at most 512 MiB and 65,536 files per pack) before
// anything is written; what is already in a destination is never replaced.

// A resource pack's files by their path below its resourcepacks folder ("a.zip",
// "folder/pack.mcmeta"), in byte order.
using PackFiles = std::map<std::string, std::string>;

inline constexpr std::uint64_t resource_pack_budget = 512ull << 20;
inline constexpr std::size_t resource_pack_file_limit = 65536;

// A relative "/"-separated path of a pack: no empty, ".", ".." or Windows-reserved
// component, no control or reserved character, at most 4,096 bytes and 63 "/".
std::expected<void, std::string> check_resource_pack_path(std::string_view path);
// The entry's own metadata; a link is refused.
std::expected<struct stat, std::string> plain_entry_metadata(const std::filesystem::path& path);
// Reads root/relative (a file or a whole tree) into `files`; `budget` counts the bytes read.
std::expected<void, std::string> read_resource_pack_files(const std::filesystem::path& root, std::string_view relative,
                                                          PackFiles& files, std::uint64_t& budget);
// Refuses two paths, or two folders, that differ only in letter case, and a file that is
// also a folder of another path.
std::expected<void, std::string> check_resource_pack_case(const PackFiles& files);
// Creates `folder` below `base` one plain component at a time, refusing links and anything
// that ends up outside `base`.
std::expected<void, std::string> ensure_folder_inside(const std::filesystem::path& base,
                                                      const std::filesystem::path& folder);
// Writes one pack into a resourcepacks folder, or reports what already stands there.
std::expected<Outcome, std::string> stage_resource_pack(const std::filesystem::path& destination, std::string_view name,
                                                        const PackFiles& files);
// True for a regular .zip file or a folder holding a regular pack.mcmeta (links never).
bool is_resource_pack(const std::filesystem::path& path);
// The packs of <folder>/resourcepacks, sorted; empty when it is missing, a link or unreadable.
std::vector<std::filesystem::path> list_resource_packs(const std::filesystem::path& folder);
// Every pack of <source>/resourcepacks into <destination>/resourcepacks, keyed
// "resourcepacks/{name}". The first error ends the call; packs staged before it stay.
std::expected<std::map<std::string, Outcome>, std::string> stage_resource_packs(
    const std::filesystem::path& source, const std::filesystem::path& destination);
// The same from a ported pack's folder into a game folder, as a report keyed by file name.
std::expected<Report, std::string> stage_profile_resource_packs(const std::filesystem::path& pack_folder,
                                                                const std::filesystem::path& game_folder);

}  // namespace corvane::port_pack

namespace corvane::json {

template <>
struct RecordOf<port_pack::PackFile> {
  static const Record<port_pack::PackFile>& get();
};
template <>
struct RecordOf<port_pack::Pack> {
  static const Record<port_pack::Pack>& get();
};
template <>
struct RecordOf<port_pack::Census> {
  static const Record<port_pack::Census>& get();
};
template <>
struct RecordOf<port_pack::JarInfo> {
  static const Record<port_pack::JarInfo>& get();
};
template <>
struct Codec<port_pack::StagingState> {
  static std::expected<port_pack::StagingState, std::string> decode(const Json& j);
  static OrderedJson encode(const port_pack::StagingState& v);
};
template <>
struct RecordOf<port_pack::Outcome> {
  static const Record<port_pack::Outcome>& get();
};
template <>
struct RecordOf<port_pack::Report> {
  static const Record<port_pack::Report>& get();
};
template <>
struct Codec<port_pack::CoverageStatus> {
  static std::expected<port_pack::CoverageStatus, std::string> decode(const Json& j);
  static OrderedJson encode(const port_pack::CoverageStatus& v);
};
template <>
struct RecordOf<port_pack::Row> {
  static const Record<port_pack::Row>& get();
};
template <>
struct RecordOf<port_pack::Record> {
  static const Record<port_pack::Record>& get();
};

}  // namespace corvane::json
