#include "cli/world_commands.hpp"

#include <fmt/format.h>
#include <chrono>
#include <cstdio>

#include "cli/game_folder.hpp"
#include "cli/output.hpp"
#include "packs/datapacks.hpp"
#include "worlds/worlds_page.hpp"

namespace corvane::cli {

namespace {

CommandResult print_json_or_fail(std::expected<cli_json::Value, std::string> value) {
  if (!value) return CommandResult::fail(value.error());
  print_json(std::move(*value));
  return CommandResult::success();
}

cli_json::World world_record(const WorldSummary& world) {
  auto ms = world.last_played.time_since_epoch().count();
  return {world.folder_name, world.name, world.game_mode, world.version_name,
          ms < 0 ? 0 : ms,   world.size, world.path,      world.icon_path};
}

CommandResult run_list(const Text& instance, bool json) {
  auto game = instance_game_dir(instance);
  if (!game) return CommandResult::fail(game.error());
  auto worlds = worlds_page::list_worlds(*game);
  if (json) {
    std::vector<cli_json::World> records;
    for (const auto& world : worlds) records.push_back(world_record(world));
    return print_json_or_fail(cli_json::worlds_json(records));
  }
  if (worlds.empty()) {
    print_text(fmt::format("No worlds in {}\n", (*game / "saves").string()));
    return CommandResult::success();
  }
  std::string text;
  for (const auto& world : worlds)
    text += fmt::format("{} ({})\n    {}, {}, {:.1f} MB\n", world.name, world.folder_name, world.game_mode,
                        world.version_name.value_or("unknown version"), static_cast<double>(world.size) / 1e6);
  print_text(text);
  return CommandResult::success();
}

// The game folder and the world that a subcommand names; either failure ends the command
// before anything changes.
struct Target {
  std::filesystem::path game;
  WorldSummary world;
};

std::expected<Target, std::string> target(const Text& instance, const std::string& name) {
  auto game = instance_game_dir(instance);
  if (!game) return std::unexpected(game.error());
  auto world = worlds_page::find_world(*game, name);
  if (!world) return std::unexpected(world.error());
  return Target{std::move(*game), std::move(*world)};
}

CommandResult run_backup(const WorldsCommand::Backup& c, bool json) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  auto zip = worlds_page::backup_world(t->game, t->world);
  if (!zip) return CommandResult::fail(zip.error());
  if (!json) {
    print_text(zip->string() + "\n");
    return CommandResult::success();
  }
  auto path = cli_json::path_json(*zip);
  if (!path) return CommandResult::fail(path.error());
  cli_json::Value out = cli_json::Value::object();
  out["backup"] = std::move(*path);
  print_json(std::move(out));
  return CommandResult::success();
}

CommandResult run_copy(const WorldsCommand::Copy& c, bool json) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  auto copy = worlds_page::copy_world(t->world);
  if (!copy) return CommandResult::fail(copy.error());
  if (json) return print_json_or_fail(world_json(*copy));
  print_text(fmt::format("Copied to {} ({})\n", copy->name, copy->folder_name));
  return CommandResult::success();
}

CommandResult run_delete(const WorldsCommand::Delete& c) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  if (auto trashed = worlds_page::trash_world(t->world); !trashed) return CommandResult::fail(trashed.error());
  print_text(fmt::format("{} is in the trash.\n", t->world.name));
  return CommandResult::success();
}

CommandResult run_datapack_list(const WorldsCommand::DatapackList& c, bool json) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  auto packs = datapacks::list_for_world(t->world.path);
  if (json) {
    std::vector<cli_json::DataPack> records;
    for (const auto& pack : packs) records.push_back({pack.name, pack.description, pack.enabled, pack.path});
    return print_json_or_fail(cli_json::datapacks_json(records));
  }
  if (packs.empty()) {
    print_text(fmt::format("No data packs in {}\n", t->world.name));
    return CommandResult::success();
  }
  std::string text;
  for (const auto& pack : packs)
    text += fmt::format("  {} {}  {}\n", pack.enabled ? "on " : "off", pack.name, pack.description);
  print_text(text);
  return CommandResult::success();
}

CommandResult run_datapack_add(const WorldsCommand::DatapackAdd& c) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  auto pack = datapacks::install_pack(t->world.path, c.file);
  if (!pack) return CommandResult::fail(pack.error());
  print_text(fmt::format("Added {} to {}: the game turns it on when the world opens.\n", pack->name, t->world.name));
  return CommandResult::success();
}

CommandResult run_datapack_remove(const WorldsCommand::DatapackRemove& c) {
  auto t = target(c.instance, c.world);
  if (!t) return CommandResult::fail(t.error());
  auto pack = datapacks::find_data_pack(t->world.path, c.pack);
  if (!pack) return CommandResult::fail(pack.error());
  if (auto removed = datapacks::remove_data_pack(t->world.path, *pack); !removed)
    return CommandResult::fail(removed.error());
  print_text(fmt::format("{} is in the trash.\n", pack->name));
  return CommandResult::success();
}

}  // namespace

std::expected<cli_json::Value, std::string> world_json(const WorldSummary& world) {
  return cli_json::world_json(world_record(world));
}

std::expected<std::vector<std::string>, std::string> find_worlds(const std::filesystem::path& game_folder,
                                                                 std::span<const std::string> names) {
  std::vector<std::string> folders;
  for (const auto& name : names) {
    auto world = worlds_page::find_world(game_folder, name);
    if (!world) return std::unexpected(world.error());
    folders.push_back(std::move(world->folder_name));
  }
  return folders;
}

CommandResult run_worlds(const CliCommand::Worlds& command, bool json) {
  if (!command.command) return run_list(std::nullopt, json);
  return std::visit(
      [&](const auto& c) -> CommandResult {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, WorldsCommand::List>) {
          return run_list(c.instance, json);
        } else if constexpr (std::is_same_v<T, WorldsCommand::Backup>) {
          return run_backup(c, json);
        } else if constexpr (std::is_same_v<T, WorldsCommand::Copy>) {
          return run_copy(c, json);
        } else if constexpr (std::is_same_v<T, WorldsCommand::Delete>) {
          return run_delete(c);
        } else if constexpr (std::is_same_v<T, WorldsCommand::DatapackList>) {
          return run_datapack_list(c, json);
        } else if constexpr (std::is_same_v<T, WorldsCommand::DatapackAdd>) {
          return run_datapack_add(c);
        } else {
          return run_datapack_remove(c);
        }
      },
      command.command->value);
}

}  // namespace corvane::cli
