#include "cli/cli.hpp"

#include <cstdio>

#include "account/session_files.hpp"
#include "backend/data_location.hpp"
#include "backend/versions.hpp"
#include "cli/command_tree.hpp"
#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "cli/parser.hpp"
#include "corvane/core/prepared_files.hpp"
#include "instances/release_hooks.hpp"
#include "instances/versions.hpp"
#include "releases/hooks.hpp"
#include "releases/release_list.hpp"
#include "storage_inventory/instance_hooks.hpp"

namespace corvane::cli {

namespace {

const char* const ai_off = "AI features are off: turn off No AI in the launcher's settings";

void write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The root as this start shows it: with No AI on, the AI commands still parse but
// the help leaves them out.
Command root_for_start(bool no_ai) {
  Command root = root_command();
  if (no_ai) {
    for (const char* name : {"mcp", "agent-config"})
      if (Command* c = root.find(name)) c->hidden = true;
  }
  return root;
}

// A missing or unreadable extras file counts as off.
bool read_no_ai() { return prepared_files::read_extras(data_location::game_home()); }

// What start-up found wrong with the data files, said before a command runs (the window
// shows the same in its own way).
void warn_about_data_files(const std::expected<bool, std::string>& extras) {
  if (auto problem = data_location::pending_problem()) write(stderr, "warning: " + *problem + "\n");
  if (!extras) write(stderr, "warning: " + extras.error() + "\n");
}

}  // namespace

std::optional<int> run(const std::vector<std::string>& args, const settings_file::Loaded& settings) {
  const auto extras = prepared_files::read_extras_checked(data_location::game_home());
  const bool no_ai = extras.value_or(false);
  const Command root = root_for_start(no_ai);
  auto matches = parse(root, args);
  if (!matches) {
    write(matches.error().to_stdout() ? stdout : stderr, matches.error().text);
    return matches.error().code;
  }
  Cli cli;
  cli.json = matches->flag("json");
  if (matches->sub && has_command(matches->sub_name)) {
    auto command = from_arg_matches(*matches);
    if (!command) {
      write(stderr, error_text(command.error()));
      return 2;
    }
    cli.command = std::move(*command);
  }
  if (!cli.command) return std::nullopt;

  warn_about_data_files(extras);
  releases::set_instance_versions(instances::store_instance_versions());
  instances::set_storage_side(storage::instance_storage_side());
  backend::set_release_list_fallback(releases::merge_kept_release_list);
  // The one-time pinning of instance versions. Its failure only warns: a settings file it
  // cannot read must not shut out the commands that repair it (settings, instance select).
  if (auto pinned = instances::bootstrap(); !pinned) write(stderr, "warning: " + pinned.error() + "\n");
  CommandResult result;
  const bool is_ai = std::holds_alternative<CliCommand::Mcp>(cli.command->value) ||
                     std::holds_alternative<CliCommand::AgentConfig>(cli.command->value);
  if (is_ai && no_ai) {
    result = CommandResult::fail(ai_off);
  } else {
    result = dispatch(*cli.command, cli.json, settings);
  }
  instances::storage_side().wait_for_cleanups();
  // Session files this command handed to a game live no longer than the command.
  account::delete_session_files();
  if (!result.ok()) {
    write(stderr, "error: " + *result.failure + "\n");
    return 1;
  }
  return result.exit_code;
}

std::string root_help_text() { return help_text(root_for_start(read_no_ai()), {}, true); }

}  // namespace corvane::cli
