#include "cli/log_commands.hpp"

#include "backend/game_log.hpp"
#include "cli/output.hpp"

namespace corvane::cli {

CommandResult run_logs(const CliCommand::Logs& command, bool json) {
  auto read = backend::read_game_log(command.lines, command.crash);
  if (!read) return CommandResult::fail(read.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["path"] = read->path.string();
    out["text"] = read->text;
    print_json(std::move(out));
  } else {
    print_text(read->text);
  }
  return CommandResult::success();
}

}  // namespace corvane::cli
