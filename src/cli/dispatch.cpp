#include "cli/dispatch.hpp"

#include <cstdio>

#include "cli/command_tree.hpp"
#include "cli/completions.hpp"
#include "corvane/base/assert.hpp"

namespace corvane::cli {

namespace {

CommandResult not_built(const CliCommand& command) {
  return CommandResult::fail("`" + std::string(command_name(command)) + "` is not built yet.");
}

CommandResult run_completions(const CliCommand::Completions& c) {
  auto shell = shell_from_name(c.shell);
  CORVANE_ASSERT(shell.has_value(), "the parser admits only the five shells");  // the parser admits only the five shells
  std::string script = completion_script(root_command(), *shell, "corvane-launcher");
  std::fwrite(script.data(), 1, script.size(), stdout);
  std::fflush(stdout);
  return CommandResult::success();
}

}  // namespace

CommandResult dispatch(const CliCommand& command, bool /*json*/) {
  if (auto* c = std::get_if<CliCommand::Completions>(&command.value)) return run_completions(*c);
  return not_built(command);
}

}  // namespace corvane::cli
