#pragma once

// The game's multiplayer list, servers.dat in a game folder (uncompressed NBT). Entries
// keep every tag the game wrote; only name and ip are ours to set.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/nbt.hpp"

namespace corvane {

struct ServerListEntry {
  std::string name;
  std::string address;  // the entry's ip: host or host:port
  bool icon = false;    // carries an icon (base64 PNG) that reads
  bool hidden = false;
  nbt::Compound tags;  // the entry as the file holds it
};

struct ServerList {
  std::vector<ServerListEntry> entries;
  nbt::NbtRoot root;  // the document, for the keys beside "servers"
};

namespace server_list {

std::filesystem::path servers_file(const std::filesystem::path& game_folder);

// The entries in file order; an empty list when the file is missing or does not read.
ServerList load_or_empty(const std::filesystem::path& game_folder);

// A position from 1, else the first entry whose name, else whose address, equals the text
// in any ASCII case (white space trimmed); "No server {text} in the list".
std::expected<std::size_t, std::string> find_entry(const ServerList& list, std::string_view text);
// After the last entry that is not hidden, named "Minecraft Server" without a name;
// "A server needs an address." for a blank address.
std::expected<void, std::string> add_entry(ServerList& list, const std::optional<std::string>& name,
                                           std::string_view address);
// "There is no server {position}." out of range.
std::expected<ServerListEntry, std::string> remove_entry(ServerList& list, std::size_t position);
// Keeps the previous file as servers.dat_old, then replaces servers.dat atomically (written
// as servers.dat_new, fsynced, renamed); "Could not save the server list: {error}".
std::expected<void, std::string> save(const ServerList& list, const std::filesystem::path& game_folder);

}  // namespace server_list
}  // namespace corvane
