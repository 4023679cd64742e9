#include "import/other_launchers.hpp"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/paths.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "import/import.hpp"
#include "instances/unicode_text.hpp"
#include "port_pack/curseforge_instance.hpp"

namespace corvane::import {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<fs::path> real_path(const fs::path& path) {
  std::error_code ec;
  auto real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

std::string text_of(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_text(const json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_string();
}

std::string trimmed(std::string_view text) { return std::string(instances::unicode_text::trim(text)); }

std::string last_component(const fs::path& folder) { return text::lossy_utf8(folder.filename().native()); }

void sort_by_name(std::vector<OtherInstance>& list) {
  std::vector<std::pair<std::string, OtherInstance>> keyed;
  keyed.reserve(list.size());
  for (auto& instance : list) keyed.emplace_back(instances::unicode_text::lower(instance.name), std::move(instance));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  list.clear();
  for (auto& [key, instance] : keyed) list.push_back(std::move(instance));
}

// The entries of a folder in listing order; none when it cannot be listed.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

std::optional<LoaderKind> loader_named(std::string_view name) {
  const std::string lower = text::ascii_lower(name);
  if (lower == "fabric") return LoaderKind::fabric;
  if (lower == "quilt") return LoaderKind::quilt;
  if (lower == "forge") return LoaderKind::forge;
  if (lower == "neoforge") return LoaderKind::neoforge;
  return std::nullopt;
}

// The loader that an official-launcher version id names on top of `inherits`.
std::optional<FoundLoader> loader_from_id(const std::string& id, const std::string& inherits) {
  static constexpr std::pair<std::string_view, LoaderKind> prefixes[] = {{"fabric-loader-", LoaderKind::fabric},
                                                                         {"quilt-loader-", LoaderKind::quilt},
                                                                         {"neoforge-", LoaderKind::neoforge}};
  for (const auto& [prefix, kind] : prefixes) {
    if (!id.starts_with(prefix)) continue;
    std::string version = id.substr(prefix.size());
    if (const std::string ending = "-" + inherits; version.ends_with(ending))
      version.resize(version.size() - ending.size());
    return FoundLoader{kind, std::move(version)};
  }
  if (auto at = id.find("-forge-"); at != std::string::npos) return FoundLoader{LoaderKind::forge, id.substr(at + 7)};
  return std::nullopt;
}

std::optional<OtherInstance> read_official_profile(const fs::path& launcher_folder,
                                                   const std::optional<fs::path>& user_profile, const json& profile) {
  const std::string type = has_text(profile, "type") ? text_of(profile, "type") : "custom";
  const std::string id = text_of(profile, "lastVersionId");
  OtherInstance found;
  found.launcher = "the official launcher";
  if (type == "latest-release") {
    found.version = "latest";
  } else if (type == "latest-snapshot") {
    found.version = "latest-snapshot";
  } else {
    if (id.empty()) return std::nullopt;
    found.version = id;
    // The id comes from the file: it becomes a path component only when it is a plain name.
    if (files::safe_component(id)) {
      if (auto file = port_pack::read_json_file_quietly(launcher_folder / "versions" / id, id + ".json");
          file && has_text(*file, "inheritsFrom")) {
        const std::string inherits = text_of(*file, "inheritsFrom");
        found.version = inherits;
        found.loader = loader_from_id(id, inherits);
      }
    }
  }
  found.name = trimmed(text_of(profile, "name"));
  if (found.name.empty())
    found.name = type == "latest-release" ? "Latest release" : type == "latest-snapshot" ? "Latest snapshot" : id;

  const std::string game_dir = text_of(profile, "gameDir");
  if (game_dir.empty()) {
    found.game_dir = launcher_folder;
    found.in_launcher_folder = true;
    return found;
  }
  const fs::path written(game_dir);
  for (const auto& part : written)
    if (part == "..") return std::nullopt;
  const fs::path candidate = launcher_folder / written;
  found.game_dir = candidate;
  const auto candidate_real = real_path(candidate);
  if (!candidate_real) return found;
  const fs::path launcher_real = real_path(launcher_folder).value_or(launcher_folder);
  if (*candidate_real == launcher_real) {
    found.in_launcher_folder = true;
    return found;
  }
  if (user_profile) {
    if (auto profile_real = real_path(*user_profile);
        profile_real && backend::path_within(*profile_real, *candidate_real))
      return std::nullopt;
  }
  if (candidate_real->parent_path() == *candidate_real || !candidate_real->has_relative_path()) return std::nullopt;
  if (backend::path_within(launcher_real, *candidate_real)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator listing(*candidate_real, ec);
  if (!ec && listing != fs::directory_iterator() && !looks_like_game_folder(*candidate_real)) return std::nullopt;
  found.in_launcher_folder = is_file(*candidate_real / "launcher_profiles.json");
  return found;
}

void apply_curseforge_manifest(OtherInstance& instance) {
  auto info = port_pack::read_curseforge_instance(instance.game_dir);
  if (!info) return;
  instance.version = info->minecraft;
  instance.loader.reset();
  if (auto kind = loader_named(info->loader); kind && !info->loader_version.empty())
    instance.loader = FoundLoader{*kind, info->loader_version};
}

std::vector<OtherInstance> with_curseforge_manifests(std::vector<OtherInstance> list) {
  for (auto& instance : list) apply_curseforge_manifest(instance);
  return list;
}

// The name an instance.cfg gives, from its top lines or its General section.
std::optional<std::string> cfg_name(const fs::path& file) {
  auto bytes = files::read(file, 1 << 20);
  if (!bytes || !text::valid_utf8(*bytes)) return std::nullopt;
  std::string_view section;
  bool in_section = false;
  for (auto line : text::split(*bytes, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = instances::unicode_text::trim(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      in_section = true;
      continue;
    }
    if (in_section && section != "General") continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (instances::unicode_text::trim(line.substr(0, equals)) == "name") return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

bool has_folder_ascii_named(const fs::path& path, std::string_view lower_name, fs::path& found) {
  for (const auto& entry : entries_of(path)) {
    if (text::ascii_lower(entry.filename().string()) == lower_name && is_folder(entry)) {
      found = entry;
      return true;
    }
  }
  return false;
}

}  // namespace

bool looks_like_game_folder(const fs::path& folder) {
  return is_folder(folder / "saves") || is_folder(folder / "mods") || is_folder(folder / "resourcepacks") ||
         is_file(folder / "options.txt");
}

std::vector<OtherInstance> read_official_profiles(const fs::path& launcher_folder) {
  auto file = port_pack::read_json_file_quietly(launcher_folder, "launcher_profiles.json");
  std::vector<OtherInstance> out;
  if (!file || !file->is_object()) return out;
  std::optional<fs::path> user_profile;
  if (const char* home = std::getenv("HOME"); home && *home) user_profile = fs::path(home);
  auto profiles = file->find("profiles");
  if (profiles == file->end() || !profiles->is_object()) return out;
  for (const auto& [id, profile] : profiles->items())
    if (auto found = read_official_profile(launcher_folder, user_profile, profile)) out.push_back(std::move(*found));
  sort_by_name(out);
  return out;
}

std::optional<OtherInstance> read_mmc_instance(const fs::path& folder, const std::string& launcher) {
  auto pack = port_pack::read_json_file_quietly(folder, "mmc-pack.json");
  if (!pack || !pack->is_object()) return std::nullopt;
  auto components = pack->find("components");
  if (components == pack->end() || !components->is_array()) return std::nullopt;
  OtherInstance found;
  bool game_seen = false;
  for (const auto& component : *components) {
    const std::string uid = text_of(component, "uid");
    if (uid == "net.minecraft" && !game_seen) {
      if (!has_text(component, "version")) return std::nullopt;
      found.version = text_of(component, "version");
      game_seen = true;
      continue;
    }
    if (found.loader || !has_text(component, "version")) continue;
    static constexpr std::pair<std::string_view, LoaderKind> uids[] = {
        {"net.fabricmc.fabric-loader", LoaderKind::fabric},
        {"org.quiltmc.quilt-loader", LoaderKind::quilt},
        {"net.minecraftforge", LoaderKind::forge},
        {"net.neoforged", LoaderKind::neoforge}};
    for (const auto& [loader_uid, kind] : uids)
      if (uid == loader_uid) found.loader = FoundLoader{kind, text_of(component, "version")};
  }
  if (!game_seen) return std::nullopt;
  if (is_folder(folder / "minecraft"))
    found.game_dir = folder / "minecraft";
  else if (is_folder(folder / ".minecraft"))
    found.game_dir = folder / ".minecraft";
  else
    found.game_dir = folder / "minecraft";
  found.name = cfg_name(folder / "instance.cfg").value_or("");
  if (found.name.empty()) found.name = last_component(folder);
  found.launcher = launcher;
  return found;
}

std::vector<OtherInstance> read_mmc_root(const fs::path& folder, const std::string& launcher) {
  const fs::path listed = is_folder(folder / "instances") ? folder / "instances" : folder;
  std::vector<OtherInstance> out;
  for (const auto& entry : entries_of(listed))
    if (auto found = read_mmc_instance(entry, launcher)) out.push_back(std::move(*found));
  sort_by_name(out);
  return out;
}

std::optional<OtherInstance> read_atlauncher_instance(const fs::path& folder) {
  auto file = port_pack::read_json_file_quietly(folder, "instance.json");
  if (!file || !file->is_object()) return std::nullopt;
  const std::string id = trimmed(text_of(*file, "id"));
  if (id.empty()) return std::nullopt;
  auto launcher = file->find("launcher");
  if (launcher == file->end() || !launcher->is_object()) return std::nullopt;
  OtherInstance found;
  found.version = id;
  found.name = trimmed(text_of(*launcher, "name"));
  if (found.name.empty()) found.name = last_component(folder);
  if (found.name.empty()) return std::nullopt;
  if (auto loader = launcher->find("loaderVersion"); loader != launcher->end() && loader->is_object()) {
    const auto kind = loader_named(trimmed(text_of(*loader, "type")));
    std::string version = trimmed(text_of(*loader, "version"));
    if (kind && !version.empty()) found.loader = FoundLoader{*kind, std::move(version)};
  }
  found.game_dir = folder;
  found.launcher = "ATLauncher";
  return found;
}

std::vector<OtherInstance> read_atlauncher_root(const fs::path& folder) {
  fs::path instances_folder = folder;
  fs::path named;
  if (has_folder_ascii_named(folder, "instances", named)) instances_folder = named;
  std::vector<OtherInstance> out;
  for (const auto& entry : entries_of(instances_folder))
    if (auto found = read_atlauncher_instance(entry)) out.push_back(std::move(*found));
  sort_by_name(out);
  return out;
}

std::vector<OtherInstance> read_plain_instances(const fs::path& folder, const std::string& launcher) {
  std::vector<OtherInstance> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_game_folder(*it)) continue;
    OtherInstance found;
    found.name = last_component(it->path());
    if (found.name.empty()) continue;
    found.game_dir = it->path();
    found.launcher = launcher;
    out.push_back(std::move(found));
  }
  sort_by_name(out);
  return out;
}

std::vector<OtherInstance> read_modrinth_app_root(const fs::path& folder) {
  return read_plain_instances(folder / "profiles", "the Modrinth App");
}

std::vector<OtherInstance> read_curseforge_root(const fs::path& folder) {
  return with_curseforge_manifests(read_plain_instances(folder / "Instances", "the CurseForge app"));
}

std::vector<OtherInstance> read_curseforge_instances_folder(const fs::path& folder) {
  return with_curseforge_manifests(read_plain_instances(folder, "the CurseForge app"));
}

std::vector<fs::path> curseforge_folders(sources::Platform platform, const sources::UserFolders& folders) {
  if (platform == sources::Platform::windows) return {folders.home / "curseforge" / "minecraft"};
  return {folders.home / "Documents" / "curseforge" / "minecraft"};
}

std::vector<fs::path> other_launcher_folders(sources::Platform platform, const sources::UserFolders& folders) {
  std::vector<fs::path> out;
  auto add = [&](const fs::path& folder) {
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
  };
  for (const auto& candidate : sources::find_other_launcher_games(platform, folders)) add(candidate.folder);
  for (const auto& folder : curseforge_folders(platform, folders)) add(folder);
  return out;
}

std::vector<OtherInstance> find_other_launcher_instances(sources::Platform platform,
                                                         const sources::UserFolders& folders) {
  std::vector<OtherInstance> out;
  std::vector<fs::path> taken;
  auto append = [&](std::vector<OtherInstance> list) {
    for (auto& instance : list) out.push_back(std::move(instance));
  };
  for (const auto& [label, folder] : sources::find_other_launcher_games(platform, folders)) {
    // One folder named by two pairs (or through a link) is read once, by the first.
    const fs::path same = real_path(folder).value_or(folder);
    if (std::find(taken.begin(), taken.end(), same) != taken.end() || !is_folder(folder)) continue;
    taken.push_back(same);
    if (label == "the official launcher")
      append(read_official_profiles(folder));
    else if (label == "Prism Launcher" || label == "MultiMC")
      append(read_mmc_root(folder, label));
    else if (label == "ATLauncher")
      append(read_atlauncher_root(folder));
    else if (label == "Modrinth App")
      append(read_modrinth_app_root(folder));
  }
  for (const auto& folder : curseforge_folders(platform, folders)) append(read_curseforge_root(folder));
  return out;
}

std::vector<OtherInstance> read_launcher_folder(const fs::path& given, const std::optional<std::string>& launcher) {
  // "folder/" names the folder itself.
  const fs::path folder = given.has_filename() ? given : given.parent_path();
  if (is_file(folder / "launcher_profiles.json")) return read_official_profiles(folder);
  if (is_file(folder / "minecraftinstance.json")) {
    const fs::path parent =
        folder.has_relative_path() && folder.parent_path() != folder ? folder.parent_path() : folder;
    std::vector<OtherInstance> out;
    for (auto& instance : read_plain_instances(parent, "the CurseForge app")) {
      if (instance.game_dir.filename() != folder.filename()) continue;
      apply_curseforge_manifest(instance);
      out.push_back(std::move(instance));
    }
    return out;
  }
  if (is_file(folder / "instance.json")) {
    std::vector<OtherInstance> out;
    if (auto found = read_atlauncher_instance(folder)) out.push_back(std::move(*found));
    return out;
  }
  if (auto list = read_atlauncher_root(folder); !list.empty()) return list;
  if (is_folder(folder / "Instances")) {
    bool prism_inside = false;
    for (const auto& entry : entries_of(folder / "Instances"))
      if (is_folder(entry) && is_file(entry / "mmc-pack.json")) prism_inside = true;
    if (!prism_inside) return read_curseforge_root(folder);
  }
  for (const auto& entry : entries_of(folder))
    if (is_folder(entry) && is_file(entry / "minecraftinstance.json")) return read_curseforge_instances_folder(folder);
  if (!is_folder(folder / "profiles")) {
    std::string label = "Prism Launcher or MultiMC";
    if (launcher) {
      label = *launcher;
    } else {
      bool multimc = false, prism = false;
      for (fs::path at = folder;; at = at.parent_path()) {
        const auto name = at.filename();
        multimc = multimc || name == "multimc" || name == "MultiMC";
        prism = prism || name == "PrismLauncher";
        if (!at.has_relative_path() || at.parent_path() == at) break;
      }
      if (multimc)
        label = "MultiMC";
      else if (prism)
        label = "Prism Launcher";
    }
    if (auto one = read_mmc_instance(folder, label)) return {std::move(*one)};
    return read_mmc_root(folder, label);
  }
  return read_modrinth_app_root(folder);
}

}  // namespace corvane::import
