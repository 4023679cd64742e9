#include "cli/screenshot_commands.hpp"

#include <fmt/format.h>
#include <cstdio>

#include "cli/cli_json.hpp"
#include "cli/game_folder.hpp"
#include "cli/output.hpp"
#include "screenshots_page/screenshots_page.hpp"
#include "storage/storage.hpp"

namespace corvane::cli {

namespace {

CommandResult run_list(const Text& instance, bool json) {
  auto game = instance_game_dir(instance);
  if (!game) return CommandResult::fail(game.error());
  auto shots = screenshots_page::list_screenshots(*game);
  if (json) {
    std::vector<cli_json::Screenshot> records;
    for (const auto& shot : shots)
      records.push_back({shot.name, shot.path, screenshots_page::unix_millis(shot.modified), shot.size});
    auto value = cli_json::screenshots_json(records);
    if (!value) return CommandResult::fail(value.error());
    print_json(std::move(*value));
    return CommandResult::success();
  }
  if (shots.empty()) {
    print_text(fmt::format("No screenshots in {}\n", screenshots_page::screenshots_dir(*game).string()));
    return CommandResult::success();
  }
  std::string text;
  for (const auto& shot : shots) text += shot.path.string() + "\n";
  print_text(text);
  return CommandResult::success();
}

CommandResult run_delete(const ScreenshotsCommand::Delete& c) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  auto shot = screenshots_page::find_screenshot(*game, c.screenshot);
  if (!shot) return CommandResult::fail(shot.error());
  if (auto trashed = storage::trash_item(shot->path, shot->name); !trashed) return CommandResult::fail(trashed.error());
  print_text(fmt::format("{} is in the trash.\n", shot->name));
  return CommandResult::success();
}

}  // namespace

CommandResult run_screenshots(const CliCommand::Screenshots& command, bool json) {
  if (command.command)
    if (const auto* remove = std::get_if<ScreenshotsCommand::Delete>(&command.command->value))
      return run_delete(*remove);
  const Text instance =
      command.command ? std::get<ScreenshotsCommand::List>(command.command->value).instance : std::nullopt;
  return run_list(instance, json);
}

}  // namespace corvane::cli
