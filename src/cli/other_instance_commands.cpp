#include "cli/other_instance_commands.hpp"

#include <fmt/format.h>

#include "cli/output.hpp"
#include "corvane/base/text.hpp"
#include "import/other_instance_copy.hpp"
#include "instances/make.hpp"
#include "loaders/loaders.hpp"
#include "worlds/white_space.hpp"

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

// This program reads the launchers' Linux places.
constexpr auto platform = sources::Platform::linux;

}  // namespace

std::expected<std::vector<import::OtherInstance>, std::string> find_other_instances(
    const std::optional<fs::path>& folder) {
  if (folder) {
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) return std::unexpected(fmt::format("{} isn't a folder.", path_text(*folder)));
    return import::read_launcher_folder(*folder);
  }
  auto known = sources::known_user_folders();
  if (!known) return std::unexpected("No home folder.");
  return import::find_other_launcher_instances(platform, *known);
}

std::string no_other_instances_message(const std::optional<fs::path>& folder) {
  if (folder)
    return fmt::format(
        "No other launcher's instance found in {}. Name a launcher's own folder (the official launcher's .minecraft, "
        "Prism Launcher, MultiMC, ATLauncher, the Modrinth App, the CurseForge app's minecraft folder), a folder of "
        "instances (instances, or the CurseForge app's Instances), or one instance's folder.",
        path_text(*folder));
  std::string places;
  if (auto known = sources::known_user_folders())
    for (const auto& searched : import::other_launcher_folders(platform, *known))
      places += "\n    " + path_text(searched);
  return fmt::format(
      "No other launcher's instance found. Looked in:{}\nKeep yours somewhere else? Name that folder "
      "with --folder.",
      places);
}

nlohmann::ordered_json other_instance_json(const import::OtherInstance& instance) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["launcher"] = instance.launcher;
  out["name"] = instance.name;
  out["minecraft"] = instance.version ? nlohmann::ordered_json(*instance.version) : nullptr;
  if (instance.loader) {
    out["loader"] = loaders::kind_name(instance.loader->kind);
    out["loader_version"] = instance.loader->version;
  } else {
    out["loader"] = nullptr;
    out["loader_version"] = nullptr;
  }
  out["game"] = path_text(instance.game_dir);
  out["shared"] = instance.in_launcher_folder;
  return out;
}

CommandResult run_instance_others(const InstanceCommand::Others& command, bool json) {
  auto found = find_other_instances(command.folder);
  if (!found) return CommandResult::fail(found.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& instance : *found) out.push_back(other_instance_json(instance));
    print_json(std::move(out));
    return CommandResult::success();
  }
  if (found->empty()) {
    print_line(no_other_instances_message(command.folder));
    return CommandResult::success();
  }
  std::string text;
  for (const auto& instance : *found) {
    std::string version = "Minecraft version not recorded: copy-from --minecraft <version>";
    if (instance.version && instance.loader)
      version = fmt::format("Minecraft {} with {} {}", *instance.version, loaders::kind_name(instance.loader->kind),
                            instance.loader->version);
    else if (instance.version)
      version = fmt::format("Minecraft {}", *instance.version);
    text +=
        fmt::format("{}  ({}, {})\n    {}\n", instance.name, instance.launcher, version, path_text(instance.game_dir));
  }
  print_text(text);
  return CommandResult::success();
}

std::expected<instances::Instance, std::string> copy_from_other_launcher(const InstanceCommand::CopyFrom& command) {
  auto found = find_other_instances(command.folder);
  if (!found) return std::unexpected(found.error());
  std::vector<const import::OtherInstance*> named;
  for (const auto& instance : *found)
    if (instance.name == command.name) named.push_back(&instance);
  if (named.empty())
    return std::unexpected(
        fmt::format("No other launcher has an instance called {}: corvane-launcher instance others", command.name));
  if (named.size() > 1)
    return std::unexpected(
        fmt::format("More than one launcher has an instance called {}: say which with --folder.", command.name));
  const import::OtherInstance& instance = *named.front();
  const std::string new_name = command.new_name.value_or(instance.name);
  std::optional<std::string> minecraft;
  if (command.minecraft) minecraft = std::string(worlds::trim_white_space(*command.minecraft));
  auto made = import::copy_other_instance(instance, new_name, minecraft);
  if (!made && made.error() == instances::duplicate_name_message(new_name))
    return std::unexpected(instances::duplicate_name_hint(new_name));
  return made;
}

}  // namespace corvane::cli
