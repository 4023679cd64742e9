#include "import/other_instance_copy.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

#include "corvane/base/text.hpp"
#include "import_folders/import_folders.hpp"
#include "instances/identity.hpp"
#include "instances/make.hpp"
#include "minecraft_versions/minecraft_versions.hpp"

namespace corvane::import {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 9> game_entries = {"mods",        "saves",         "config",
                                                          "shaderpacks", "screenshots",   "options.txt",
                                                          "servers.dat", "resourcepacks", "optionsshaders.txt"};
constexpr std::array<std::string_view, 6> launcher_entries = {
    "logs", ".curseclient", "crash-reports", "server-terrain", "mod-browser.json", "minecraftinstance.json"};
// Sign-ins and profiles of the official launcher, Prism Launcher, MultiMC and ATLauncher.
constexpr std::array<std::string_view, 8> account_files = {
    "launcher_accounts.json",       "launcher_accounts_microsoft_store.json",
    "launcher_msa_credentials.bin", "launcher_msa_credentials_microsoft_store.bin",
    "launcher_profiles.json",       "launcher_profiles_microsoft_store.json",
    "launcher_entitlements.json",   "accounts.json"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::vector<OtherInstance> instances_with_mods_folder(std::vector<OtherInstance> found) {
  std::erase_if(found, [](const OtherInstance& instance) {
    return instance.in_launcher_folder || !is_folder(instance.game_dir / "mods");
  });
  return found;
}

std::vector<OtherInstance> importable_instances(sources::Platform platform, const sources::UserFolders& folders) {
  return instances_with_mods_folder(find_other_launcher_instances(platform, folders));
}

std::string found_instance_subtitle(const OtherInstance& instance) {
  std::string label = instance.launcher;
  if (label == "the Modrinth App")
    label = "Modrinth App";
  else if (label == "the CurseForge app")
    label = "CurseForge";
  else if (label == "the official launcher")
    label = "Minecraft Launcher";
  std::vector<std::string> parts{std::move(label)};
  if (instance.version) parts.push_back(fmt::format("Minecraft {}", *instance.version));
  if (instance.loader)
    parts.push_back(fmt::format("{} {}", loaders::kind_name(instance.loader->kind), instance.loader->version));
  return fmt::format("{}", fmt::join(parts, "  \u00b7  "));
}

std::optional<instances::Loader> known_loader_of(const OtherInstance& instance) {
  if (!instance.loader) return std::nullopt;
  auto kind = instances::loader_kind_from(loaders::kind_name(instance.loader->kind));
  if (!kind) return std::nullopt;
  instances::Loader loader;
  loader.kind = *kind;
  loader.version = instance.loader->version;
  return loader;
}

bool is_other_launchers_account_file(std::string_view name) { return listed(account_files, name); }

std::expected<void, std::string> copy_found_game_folder(const OtherInstance& instance, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", destination.string(), ec.message()));
  fs::directory_iterator it(instance.game_dir, ec);
  if (ec) {
    // Gone since the search: nothing to copy. Anything else (not a folder, no access) must
    // not pass for an empty instance.
    std::error_code link_ec;
    const bool link = fs::is_symlink(instance.game_dir, link_ec);
    if (ec == std::errc::no_such_file_or_directory && !link) return {};
    return std::unexpected(ec.message());
  }
  const fs::path target = fs::canonical(destination, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", destination.string(), ec.message()));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const bool wanted = instance.in_launcher_folder ? listed(game_entries, name) : !listed(launcher_entries, name);
    // The new instance's identity marker is its own: a copied one would give two instances one id.
    if (!wanted || is_other_launchers_account_file(name) || name == instances::id_marker_name) continue;
    std::error_code kind_ec;
    const bool link = it->is_symlink(kind_ec);
    const bool folder = !link && it->is_directory(kind_ec);
    if (kind_ec) return std::unexpected(fmt::format("{}: {}", it->path().string(), kind_ec.message()));
    auto copied = import_folders::copy_tree_without_links(it->path(), target / name, folder, link, target);
    if (!copied) return copied;
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", instance.game_dir.string(), ec.message()));
  return {};
}

std::expected<instances::Instance, std::string> copy_other_instance(const OtherInstance& instance,
                                                                    std::string_view new_name,
                                                                    const std::optional<std::string>& minecraft) {
  const std::optional<std::string> version = minecraft ? minecraft : instance.version;
  if (!version)
    return std::unexpected(
        fmt::format("{} doesn't say which Minecraft version {} plays here: name it with --minecraft.",
                    instance.launcher, instance.name));
  auto manifest = minecraft_versions::version_manifest();
  if (!manifest) return std::unexpected(manifest.error());
  auto entry = minecraft_versions::resolve_name(*manifest, *version);
  if (!entry) return std::unexpected(entry.error());
  auto made = instances::add_instance(new_name, entry->id);
  if (!made) return made;
  if (auto copied = copy_found_game_folder(instance, made->game_folder); !copied) {
    (void)instances::delete_instance(made->key);
    return std::unexpected(fmt::format("Could not copy {}: {}", instance.game_dir.string(), copied.error()));
  }
  if (auto loader = known_loader_of(instance))
    return instances::edit_under_lock(made->key, instances::edits::set_loader(std::move(*loader)));
  return made;
}

}  // namespace corvane::import
