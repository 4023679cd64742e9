#pragma once

#include <string>
#include <variant>

#include "cli/commands.hpp"
#include "backend/settings_file.hpp"

namespace corvane::cli {

// A runner's result: success with an exit code, or failure with a finished message.
struct CommandResult {
  int exit_code = 0;
  std::optional<std::string> failure;

  static CommandResult success(int code = 0) { return {code, std::nullopt}; }
  static CommandResult fail(std::string message) { return {1, std::move(message)}; }
  bool ok() const { return !failure.has_value(); }
};

// Runs one parsed top-level command with the global `--json` switch and the settings as
// start-up read them (read once per start).
CommandResult dispatch(const CliCommand& command, bool json, const settings_file::Loaded& settings);

}  // namespace corvane::cli
