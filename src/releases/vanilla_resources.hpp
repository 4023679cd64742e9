#pragma once

// The steps after an install of a client build: Minecraft's own resources that the build's
// client data folder lacks are copied from a Minecraft folder the player has, and the
// client's data file is written in the background once the resources are complete.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace corvane::releases {

// One resource group of the client data folder.
struct VanillaGroup {
  std::string_view label;  // as messages name it
  std::string_view key;    // as the preparation names a missing group
};

inline constexpr std::array<VanillaGroup, 5> vanilla_groups{{
    {"Programmer Art and High Contrast", "packs"},
    {"The title panorama", "panorama"},
    {"The Unifont glyphs", "fonts"},
    {"The languages", "languages"},
    {"The sounds", "sounds"},
}};

// The groups a prepared client data folder lacks, in table order; none for a folder that is
// not prepared (no corvane-resources.json).
std::vector<VanillaGroup> missing_vanilla_resources(const std::filesystem::path& folder);

// The Minecraft folders to copy from, in order, each an existing folder and each once: the
// settings' folder, the player's game folder, `linked-minecraft` and `minecraft` of the
// launcher home, and the game folders of other launchers.
std::vector<std::filesystem::path> minecraft_candidates();

// Fills the client data folder of `tag`'s build, at most once per folder and process; every
// problem is a line on standard error.
void fill_vanilla_resources(std::string_view tag);

// The steps after an install of `tag`: vanilla resources, then the data file written on the
// "Prepared data file" thread. Never fails its caller.
void finish_version_install(std::string_view tag);

}  // namespace corvane::releases
