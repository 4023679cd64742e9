#pragma once

// The resource packs and shader packs of an instance's game folder: reading one pack,
// the list as the game finds it, adding and removing packs, and the game's own choices in
// options.txt (resource packs) and corvane-graphics.txt (the shader pack). Reading never
// fails: what cannot be read counts as absent. Messages are plain English sentences.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::packs {

enum class PackKind { resource, shader };

// "resourcepacks" or "shaderpacks".
std::string_view folder_name(PackKind kind);
std::filesystem::path pack_folder(const std::filesystem::path& game_folder, PackKind kind);

struct InstancePack {
  std::string file_name;  // valid UTF-8, never beginning with a dot
  std::filesystem::path path;
  std::string title;
  std::string description;
  std::optional<std::string> icon;  // pack.png's bytes, when asked for and a PNG
  std::optional<std::string> api_note;
  PackKind kind = PackKind::resource;
  bool in_use = false;
};

// Entries of packs and option files are read up to this many bytes.
inline constexpr std::uint64_t read_limit = 4'194'304;

// The entry of a folder pack or a ZIP pack (exact name, top level only), at most 4 MiB of
// it; nothing on any failure.
std::optional<std::string> read_pack_entry(const std::filesystem::path& pack, std::string_view entry);

// pack.description as one line of plain text: formatting codes dropped, line feeds made
// spaces, white space trimmed.
std::string pack_description(const nlohmann::json& value);

// "corvane:{id}" of a Corvane shader pack whose manifest reads and checks.
std::optional<std::string> shader_pack_reference(const std::filesystem::path& path);

// The value of the first "key:" line, untrimmed.
std::optional<std::string> option_value(std::string_view text, std::string_view key);
// The names of the resourcePacks line; empty when it is absent or not a JSON string array.
std::vector<std::string> resource_pack_choices(std::string_view text);
// The packs of the kind the game has chosen: file names of resourcepacks (without "file/"),
// or at most one shader pack name or reference.
std::vector<std::string> chosen_packs(const std::filesystem::path& game_folder, PackKind kind);

std::optional<InstancePack> read_pack(const std::filesystem::path& path, PackKind kind,
                                      const std::vector<std::string>& chosen, bool want_icon);
// Sorted by title without letter case, then file name. Never fails.
std::vector<InstancePack> list_packs(const std::filesystem::path& game_folder, PackKind kind);
// An exact file name first, then a title in any ASCII case; "No pack {query} in {folder}".
std::expected<InstancePack, std::string> find_pack(const std::filesystem::path& game_folder, PackKind kind,
                                                   std::string_view query);

// Resource pack (a .zip with a top-level pack.mcmeta) or shader pack (a .zip with shaders/,
// or a .cshader archive).
std::expected<PackKind, std::string> pack_file_kind(const std::filesystem::path& file);
// Checks the file as the pack list would read it, then copies it under the first free name
// (taken with O_EXCL, so no pack is ever replaced). A failed add leaves nothing behind.
std::expected<InstancePack, std::string> add_to_instance(const std::filesystem::path& game_folder,
                                                         const std::filesystem::path& file);
// Takes a chosen pack out of the game's choices first, then moves it to the trash.
std::expected<void, std::string> remove_pack(const std::filesystem::path& game_folder, const InstancePack& pack);

// Sets one "key:value" line of an option file; every other line stays byte for byte (line
// ends become line feeds). The file is replaced atomically, never written in place, and
// not at all while a run of the game holds its folder.
std::expected<void, std::string> write_option(const std::filesystem::path& file, std::string_view key,
                                              std::string_view value);
std::expected<void, std::string> set_pack_options(const std::filesystem::path& game_folder, const InstancePack& pack,
                                                  bool on);
// Copies the options an older file of a Corvane shader pack left beside it to
// shaderpacks/.corvane-options/{id}.txt, when that does not exist yet.
std::expected<void, std::string> carry_shader_options(const std::filesystem::path& game_folder,
                                                      const std::filesystem::path& pack_path, std::string_view value);

}  // namespace corvane::packs
