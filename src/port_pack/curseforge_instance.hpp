#pragma once

// What a CurseForge app instance folder says about its game: read from its
// minecraftinstance.json, else from the pack's manifest.json.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::port_pack {

struct LoaderInfo {
  std::string minecraft;
  std::string loader;          // may be empty
  std::string loader_version;  // may be empty
};

// The JSON value of <folder>/<name> with leading byte-order marks dropped; none when the file
// is missing, unreadable, not UTF-8 or not JSON.
std::optional<nlohmann::json> read_json_file_quietly(const std::filesystem::path& folder, std::string_view name);

// The game version and loader of a CurseForge instance; none when neither file names a game
// version.
std::optional<LoaderInfo> read_curseforge_instance(const std::filesystem::path& folder);

}  // namespace corvane::port_pack
