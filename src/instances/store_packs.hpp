#pragma once

// How the store sees the ported and shared packs of the game home: an id, a display name
// and a folder each. A pack folder holds a pack.json; a ported pack's id is its folder's
// name, a shared pack's the `id` of its record.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "instances/store.hpp"

namespace corvane::instances::store_packs {

std::expected<PackEntry, std::string> read_port(const std::filesystem::path& folder);
std::expected<PackEntry, std::string> read_shared(const std::filesystem::path& folder);
// Entries that cannot be read are left out; a folder that cannot be listed gives none.
std::vector<PackEntry> list_ports(const std::filesystem::path& game_home);
std::vector<PackEntry> list_shared(const std::filesystem::path& game_home);

}  // namespace corvane::instances::store_packs
