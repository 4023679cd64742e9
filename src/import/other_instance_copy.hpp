#pragma once

// Another launcher's instance as an instance of this launcher: which ones are offered, how
// each is described, and the copy that makes a new Java instance of one. The other
// launcher's files are only read.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/other_launchers.hpp"
#include "instances/record.hpp"
#include "instances/store.hpp"

namespace corvane::import {

// The instances worth offering for import: not playing in a launcher's own folder, and
// holding a `mods` folder (links followed). Order kept.
std::vector<OtherInstance> instances_with_mods_folder(std::vector<OtherInstance> found);
std::vector<OtherInstance> importable_instances(sources::Platform platform, const sources::UserFolders& folders);

// "CurseForge  ·  Minecraft 1.20.1  ·  forge 47.2.0".
std::string found_instance_subtitle(const OtherInstance& instance);

// The loader the copy sets, when the instance records one this launcher installs.
std::optional<instances::Loader> known_loader_of(const OtherInstance& instance);

// Entries that are another launcher's own records (sign-ins, profiles), never copied
// whatever the instance's layout.
bool is_other_launchers_account_file(std::string_view name);

// Copies the instance's game folder into `destination` (created): only the game's own entries
// when the folder is a launcher's own folder, else everything but the other launcher's logs
// and records. Links are never followed. A folder that no longer exists copies nothing; one
// that cannot be listed is an error ("{reason}"); the first failed entry ends the copy.
std::expected<void, std::string> copy_found_game_folder(const OtherInstance& instance,
                                                        const std::filesystem::path& destination);

// A new Java instance called `new_name` playing `minecraft` (else the instance's version),
// holding a copy of its game folder and its loader. A failed copy removes the new instance
// again: "Could not copy {folder}: {error}".
std::expected<instances::Instance, std::string> copy_other_instance(const OtherInstance& instance,
                                                                    std::string_view new_name,
                                                                    const std::optional<std::string>& minecraft);

}  // namespace corvane::import
