#include "cli/multiplayer_commands.hpp"

#include <fmt/format.h>

#include "cli/cli_json.hpp"
#include "cli/game_folder.hpp"
#include "cli/output.hpp"
#include "corvane/base/text.hpp"
#include "multiplayer/server_list.hpp"

namespace corvane::cli {

namespace {

CommandResult run_list(const Text& instance, bool json) {
  auto game = instance_game_dir(instance);
  if (!game) return CommandResult::fail(game.error());
  auto list = server_list::load_or_empty(*game);
  if (json) {
    std::vector<cli_json::ServerEntry> records;
    for (const auto& entry : list.entries) records.push_back({entry.name, entry.address, entry.icon});
    print_json(cli_json::multiplayer_json(records));
    return CommandResult::success();
  }
  if (list.entries.empty()) {
    print_text(fmt::format("No servers in {}\n", server_list::servers_file(*game).string()));
    return CommandResult::success();
  }
  std::string text;
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    text += fmt::format("{}. {} ({})\n", i + 1, list.entries[i].name, list.entries[i].address);
  print_text(text);
  return CommandResult::success();
}

CommandResult run_add(const MultiplayerCommand::Add& c) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  auto list = server_list::load_or_empty(*game);
  if (auto added = server_list::add_entry(list, c.name, c.address); !added) return CommandResult::fail(added.error());
  if (auto saved = server_list::save(list, *game); !saved) return CommandResult::fail(saved.error());
  print_text(fmt::format("Added {}.\n", text::trim(c.address)));
  return CommandResult::success();
}

CommandResult run_remove(const MultiplayerCommand::Remove& c) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  auto list = server_list::load_or_empty(*game);
  auto position = server_list::find_entry(list, c.server);
  if (!position) return CommandResult::fail(position.error());
  auto removed = server_list::remove_entry(list, *position);
  if (!removed) return CommandResult::fail(removed.error());
  if (auto saved = server_list::save(list, *game); !saved) return CommandResult::fail(saved.error());
  print_text(fmt::format("Removed {} ({}).\n", removed->name, removed->address));
  return CommandResult::success();
}

}  // namespace

CommandResult run_multiplayer(const CliCommand::Multiplayer& command, bool json) {
  if (!command.command) return run_list(std::nullopt, json);
  return std::visit(
      [&](const auto& c) -> CommandResult {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, MultiplayerCommand::List>)
          return run_list(c.instance, json);
        else if constexpr (std::is_same_v<T, MultiplayerCommand::Add>)
          return run_add(c);
        else
          return run_remove(c);
      },
      command.command->value);
}

}  // namespace corvane::cli
