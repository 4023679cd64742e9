#pragma once

// Instances that other launchers keep on this computer: the official launcher's profiles,
// Prism Launcher and MultiMC, ATLauncher, the CurseForge app and the Modrinth App. Only read;
// whatever cannot be read is passed over without a message.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loaders/loaders.hpp"
#include "sources/sources.hpp"

namespace corvane::import {

using loaders::LoaderKind;

struct FoundLoader {
  LoaderKind kind = LoaderKind::fabric;
  std::string version;
  bool operator==(const FoundLoader&) const = default;
};

struct OtherInstance {
  std::string name;
  std::filesystem::path game_dir;
  std::optional<std::string> version;  // also "latest" or "latest-snapshot"
  std::optional<FoundLoader> loader;
  std::string launcher;  // worded to stand inside a sentence: "the official launcher", "MultiMC", ...
  // An official-launcher profile that plays in the launcher's own folder: the folder holds
  // more than the game's files.
  bool in_launcher_folder = false;
  bool operator==(const OtherInstance&) const = default;
};

// Every launcher's instances, launcher by launcher in search order, each list sorted by name.
std::vector<OtherInstance> find_other_launcher_instances(sources::Platform platform,
                                                         const sources::UserFolders& folders);
// The folders that search looks in, each once, in search order (existence not checked).
std::vector<std::filesystem::path> other_launcher_folders(sources::Platform platform,
                                                          const sources::UserFolders& folders);
// The instances in a folder the user names: a launcher's folder, a folder of instances or
// one instance's folder. `launcher` overrides the Prism Launcher / MultiMC wording.
std::vector<OtherInstance> read_launcher_folder(const std::filesystem::path& folder,
                                                const std::optional<std::string>& launcher = std::nullopt);

// The readers, one launcher layout each.
std::vector<OtherInstance> read_official_profiles(const std::filesystem::path& launcher_folder);
std::vector<OtherInstance> read_mmc_root(const std::filesystem::path& folder, const std::string& launcher);
std::optional<OtherInstance> read_mmc_instance(const std::filesystem::path& folder, const std::string& launcher);
std::vector<OtherInstance> read_atlauncher_root(const std::filesystem::path& folder);
std::optional<OtherInstance> read_atlauncher_instance(const std::filesystem::path& folder);
std::vector<OtherInstance> read_curseforge_root(const std::filesystem::path& folder);
std::vector<OtherInstance> read_curseforge_instances_folder(const std::filesystem::path& folder);
std::vector<OtherInstance> read_modrinth_app_root(const std::filesystem::path& folder);
// Each entry holding saves, mods, options.txt, resourcepacks or config, named after the entry.
std::vector<OtherInstance> read_plain_instances(const std::filesystem::path& folder, const std::string& launcher);
std::vector<std::filesystem::path> curseforge_folders(sources::Platform platform, const sources::UserFolders& folders);
// Holds a folder saves, mods or resourcepacks, or a file options.txt.
bool looks_like_game_folder(const std::filesystem::path& folder);

}  // namespace corvane::import
