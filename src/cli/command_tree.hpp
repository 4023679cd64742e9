#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cli/parser.hpp"

namespace corvane::cli {

// The root command `corvane-launcher` with its global `--json` and the whole tree.
Command root_command();
// Appends every top-level command to the root, in the order of the root's listing.
Command command_tree(Command root);

// Group builders: each takes the group's command and appends its subcommands.
Command instance_command(Command cmd);
Command servers_command(Command cmd);
Command worlds_command(Command cmd);
Command packs_command(Command cmd);
Command mods_command(Command cmd);

// The top-level commands, in the order of the root's listing.
inline constexpr std::array<std::string_view, 39> command_names = {
    "completions", "versions",     "install",       "mirror-catalog", "developer-install",
    "remove",      "import-build", "prepare",       "play",           "server",
    "storage",     "native-lock",  "native-build",  "notes",          "links",
    "account",     "settings",     "game-args",     "share-log",      "unshare-log",
    "logs",        "update",       "desktop-entry", "bug-report",     "data",
    "instance",    "worlds",       "packs",         "java",           "screenshots",
    "multiplayer", "modpack",      "mods",          "rust",           "servers",
    "mcp",         "agent-config", "no-ai",         "benchmark"};

// Whether a name is one of the 39 top-level commands (byte for byte).
bool has_command(std::string_view name);

// The reader of `storage --clear`: the reason a value is refused, or nothing.
std::optional<std::string> parse_clear_target(std::string_view value);

// Addresses named inside help texts.
inline constexpr std::string_view eula_address = "https://aka.ms/MinecraftEULA";
inline constexpr std::string_view log_paste_host = "mclo.gs";
inline constexpr std::string_view rust_download_host = "static.rust-lang.org";

}  // namespace corvane::cli
