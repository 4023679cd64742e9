#pragma once

// The server runtime folder: one folder per installed server release under `releases`, a
// link `current` to the release in use, and one shared copy of the client's game files
// under `game-files/corvane-client` that every release reaches through a link.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::server_runtime {

// The server program's file name on this system.
inline constexpr const char* kServerProgram = "corvane-server";

// `current`/corvane-server in the default runtime folder (`server-runtime` in the launcher
// root) when it exists.
std::optional<std::filesystem::path> server_program_path();

// Makes runtime folder `runtime` run release `tag`, installed from its release folder
// `release_folder` when missing, with the shared game files below `game_files_part`
// refreshed. The error is a finished text.
std::expected<void, std::string> install_release(const std::filesystem::path& runtime,
                                                 const std::filesystem::path& release_folder, const std::string& tag,
                                                 const std::filesystem::path& game_files_part);

// Makes sure the folder's `.installed` marker exists.
std::expected<void, std::string> mark_installed(const std::filesystem::path& release_folder);

// Copies a tree without its links.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source, const std::filesystem::path& target);

// What the server program's `init` action is told.
struct InitSettings {
  bool eula_accepted = false;
  std::string seed;
  bool copy_existing_world = false;
  bool whitelist = false;
  bool check_accounts = true;
  std::vector<std::string> players;
};
std::vector<std::string> init_arguments(const InitSettings& settings, const std::string& world, std::uint16_t port);

// `game_mode` of the `world` table of the folder's server.toml, when it is text.
std::optional<std::string> read_game_mode(const std::filesystem::path& server_folder);

bool is_native_library(const std::filesystem::path& path);

}  // namespace corvane::server_runtime

namespace corvane::servers {

// The first port from `start` that is not skipped and binds, or a text when none does.
std::expected<std::uint16_t, std::string> find_free_port(std::uint16_t start, const std::vector<std::uint16_t>& skip);

// Writes the player's own server list to `servers.json` in the launcher root.
std::expected<void, std::string> save_own_servers(const nlohmann::ordered_json& list);

}  // namespace corvane::servers
