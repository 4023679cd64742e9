#include "cli/java_commands.hpp"

#include <fmt/format.h>

#include "cli/cli_json.hpp"
#include "cli/output.hpp"
#include "java_runtimes/java_runtimes.hpp"

namespace corvane::cli {

namespace {

cli_json::Runtime runtime_of(const java_runtimes::JavaInstall& install) {
  return {install.home, install.version, install.major,
          install.system ? cli_json::RuntimeSource::installed : cli_json::RuntimeSource::mojang};
}

CommandResult run_list(bool json) {
  std::vector<cli_json::Runtime> runtimes;
  for (const auto& install : java_runtimes::downloaded_runtimes(java_runtimes::runtime_root_path()))
    runtimes.push_back(runtime_of(install));
  for (const auto& install : java_runtimes::search_java_homes()) runtimes.push_back(runtime_of(install));
  if (json) {
    auto value = cli_json::runtimes_json(runtimes);
    if (!value) return CommandResult::fail(value.error());
    print_json(std::move(*value));
    return CommandResult::success();
  }
  if (runtimes.empty()) {
    print_line("No Java yet. Corvane downloads Mojang's when an instance needs it.");
    return CommandResult::success();
  }
  std::string text;
  for (const auto& runtime : runtimes)
    text += fmt::format("Java {}  ({})\n  {}\n", runtime.version,
                        runtime.source == cli_json::RuntimeSource::installed ? "installed" : "Mojang's, downloaded by Corvane",
                        runtime.home.string());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return CommandResult::success();
}

CommandResult run_install(const JavaCommand::Install& install, bool json) {
  auto request = java_runtimes::parse_java_request(install.java);
  if (!request) return CommandResult::fail(request.error());
  auto runtime = java_runtimes::ensure_runtime(*request, true, [](const std::string& line) { print_error_line(line); });
  if (!runtime) return CommandResult::fail(runtime.error());
  if (json) {
    auto value = cli_json::runtime_json(runtime_of(*runtime));
    if (!value) return CommandResult::fail(value.error());
    print_json(std::move(*value));
  } else {
    print_line(fmt::format("Java {} is ready: {}", runtime->version, runtime->home.string()));
  }
  return CommandResult::success();
}

}  // namespace

CommandResult run_java(const CliCommand::Java& command, bool json) {
  if (command.command)
    if (const auto* install = std::get_if<JavaCommand::Install>(&command.command->value)) return run_install(*install, json);
  return run_list(json);
}

}  // namespace corvane::cli
