#include "cli/pack_commands.hpp"

#include <fmt/format.h>

#include "cli/cli_json.hpp"
#include "cli/game_folder.hpp"
#include "cli/output.hpp"

namespace corvane::cli {

namespace {

using packs::PackKind;

PackKind kind_of(PackKindArg kind) { return kind == PackKindArg::Shader ? PackKind::shader : PackKind::resource; }

cli_json::Pack pack_record(const packs::InstancePack& pack) {
  return {pack.kind == PackKind::shader ? "Shader" : "Resource",
          pack.file_name,
          pack.title,
          pack.description,
          pack.in_use,
          pack.path};
}

CommandResult run_list(const Text& instance, std::optional<PackKindArg> kind, bool json) {
  auto game = instance_game_dir(instance);
  if (!game) return CommandResult::fail(game.error());
  std::vector<PackKind> kinds;
  if (kind)
    kinds.push_back(kind_of(*kind));
  else
    kinds = {PackKind::resource, PackKind::shader};
  std::vector<cli_json::Pack> records;
  std::string text;
  for (auto k : kinds) {
    auto listed = packs::list_packs(*game, k);
    text += fmt::format("{}:\n", packs::folder_name(k));
    if (listed.empty()) text += "    none\n";
    for (const auto& pack : listed) {
      const std::string_view state = pack.in_use ? "on " : "off";
      if (pack.title != pack.file_name)
        text += fmt::format("  {} {} ({})\n", state, pack.title, pack.file_name);
      else
        text += fmt::format("  {} {}\n", state, pack.file_name);
      records.push_back(pack_record(pack));
    }
  }
  if (json) {
    auto value = cli_json::packs_json(records);
    if (!value) return CommandResult::fail(value.error());
    print_json(std::move(*value));
    return CommandResult::success();
  }
  print_text(text);
  return CommandResult::success();
}

CommandResult run_add(const PacksCommand::Add& c, bool json) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  auto pack = packs::add_to_instance(*game, c.file);
  if (!pack) return CommandResult::fail(pack.error());
  if (json) {
    auto value = cli_json::pack_json(pack_record(*pack));
    if (!value) return CommandResult::fail(value.error());
    print_json(std::move(*value));
    return CommandResult::success();
  }
  print_text(fmt::format("Added {} to {} (off).\n", pack->file_name, packs::folder_name(pack->kind)));
  return CommandResult::success();
}

CommandResult run_remove(const PacksCommand::Remove& c) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  auto pack = packs::find_pack(*game, kind_of(c.kind), c.pack);
  if (!pack) return CommandResult::fail(pack.error());
  if (auto removed = packs::remove_pack(*game, *pack); !removed) return CommandResult::fail(removed.error());
  print_text(fmt::format("{} is in the trash.\n", pack->file_name));
  return CommandResult::success();
}

template <class Switch>
CommandResult run_switch(const Switch& c, bool on) {
  auto game = instance_game_dir(c.instance);
  if (!game) return CommandResult::fail(game.error());
  return set_pack_state(*game, kind_of(c.kind), c.pack, on);
}

}  // namespace

CommandResult set_pack_state(const std::filesystem::path& game_folder, packs::PackKind kind, std::string_view pack,
                             bool on) {
  auto found = packs::find_pack(game_folder, kind, pack);
  if (!found) return CommandResult::fail(found.error());
  if (auto set = packs::set_pack_options(game_folder, *found, on); !set) return CommandResult::fail(set.error());
  print_text(fmt::format("{} is {}.\n", found->title, on ? "on" : "off"));
  return CommandResult::success();
}

CommandResult run_packs(const CliCommand::Packs& command, bool json) {
  if (!command.command) return run_list(std::nullopt, std::nullopt, json);
  return std::visit(
      [&](const auto& c) -> CommandResult {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, PacksCommand::List>)
          return run_list(c.instance, c.kind, json);
        else if constexpr (std::is_same_v<T, PacksCommand::Add>)
          return run_add(c, json);
        else if constexpr (std::is_same_v<T, PacksCommand::On>)
          return run_switch(c, true);
        else if constexpr (std::is_same_v<T, PacksCommand::Off>)
          return run_switch(c, false);
        else
          return run_remove(c);
      },
      command.command->value);
}

}  // namespace corvane::cli
