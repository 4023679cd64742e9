#pragma once

// A game version's record (versions/<id>/<id>.json under the game data root): the merge with
// the records it inherits from, the library rules, the class path, the natives and the asset
// folder old versions expect. Records stay generic JSON documents that keep their key order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::java_launch {

using Record = nlohmann::ordered_json;

// The operating-system name of library rules and natives on this computer.
inline constexpr std::string_view os_name = "linux";

// The whole file parsed; errors read "{path}: {reason}".
std::expected<Record, std::string> read_json_file(const std::filesystem::path& path);

// The record merged with its whole inheritsFrom chain; `visited` holds the ids met so far.
std::expected<Record, std::string> read_version_json(Record record, const std::filesystem::path& game_root,
                                                     std::vector<std::string>& visited);
std::expected<Record, std::string> merged_version(Record record, const std::filesystem::path& game_root);

// The identity under which a child's library replaces a parent's: group:artifact, or
// group:artifact:classifier; the version never counts.
std::string library_key(const Record& library);

// Whether a rules value lets an entry apply here with the given launch features active.
bool rules_allow(const Record& rules, std::string_view os, std::span<const std::string> features);

// Libraries that apply, each artifact once, then the client jar last.
std::expected<std::vector<std::filesystem::path>, std::string> class_path(const Record& record,
                                                                          const std::filesystem::path& game_root,
                                                                          std::string_view os);

// Limits of one natives extraction: a hostile or broken archive cannot fill the disk.
struct NativeLimits {
  std::uint64_t entries = 10000;
  std::uint64_t entry_bytes = std::uint64_t{256} << 20;
  std::uint64_t total_bytes = std::uint64_t{1} << 30;
};

// Empties the natives folder, then unpacks the natives of this launch's libraries into it.
// Each file is written through a temporary file; entries that would leave the folder are
// skipped.
std::expected<void, std::string> extract_natives(const Record& record, const std::filesystem::path& game_root,
                                                 std::string_view os, const std::filesystem::path& natives_folder,
                                                 const NativeLimits& limits = {});

// The assets folder the game is given; old versions get their objects copied under their
// names (into the game folder's "resources" or assets/virtual/<index>).
std::expected<std::filesystem::path, std::string> prepare_assets(const Record& record,
                                                                 const std::filesystem::path& game_root,
                                                                 const std::filesystem::path& game_folder);

// "assetIndex"."id" when it is a text, else "legacy".
std::string asset_index_id(const Record& record);

}  // namespace corvane::java_launch
