#include "relocation/relocation.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "backend/self_update.hpp"
#include "i18n/i18n.hpp"
#include "backend/data_location.hpp"
#include "backend/not_built.hpp"
#include "backend/paths.hpp"
#include "relocation/move.hpp"

extern char** environ;

namespace corvane::relocation {
namespace {

// Starts the program again without arguments and with the given variables changed; the
// new process is not waited for.
std::expected<void, std::string> reopen(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool changed = false;
    for (const auto& [name, value] : changes)
      if (entry.starts_with(name + "=")) changed = true;
    if (!changed) env.emplace_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = backend::program_path().string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data());
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return {};
}

}  // namespace

std::optional<RelocateRequest> relocate_request(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--relocate-data") return std::nullopt;
  RelocateRequest request;
  if (args.size() > 1) request.destination = args[1];
  request.restart = args.size() > 2 && args[2] == "--restart";
  return request;
}

int run_move(const RelocateRequest& request) {
  MoveOutcome outcome = std::unexpected(std::string());
  try {
    outcome = [&]() -> MoveOutcome {
      if (!request.destination)
        return std::unexpected(std::string("--relocate-data needs an empty destination folder"));
      if (auto roots = data_location::check_roots(); !roots) return std::unexpected(roots.error());
      const data_location::Roots current{data_location::launcher_home(), data_location::game_home(),
                                         backend::toolchain_safe_root()};
      if (auto clear = check_nothing_running(current); !clear) return std::unexpected(clear.error());
      std::string old_roots =
          fmt::format("{}\n{}\n{}", current.launcher.string(), current.game.string(), current.build.string());
      auto moved = move_data(request.destination, current);
      if (!moved) return std::unexpected(moved.error());
      std::printf("%s\n", moved->launcher.c_str());
      std::fflush(stdout);
      return old_roots;
    }();
  } catch (const std::exception&) {
    outcome = std::unexpected(i18n::format("The move stopped unexpectedly", {}));
  }
  return finish_move(request, outcome);
}

int finish_move(const RelocateRequest& request, const MoveOutcome& outcome) {
  if (!outcome) fmt::print(stderr, "Data was not relocated: {}\n", outcome.error());
  std::optional<std::string> kept;
  if (request.destination) kept = data_location::leftover_staging_notice(*request.destination, std::nullopt);
  if (kept) fmt::print(stderr, "{}\n", *kept);
  int code = outcome ? 0 : 1;
  if (!request.restart) return code;
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
      {"CORVANE_RELOCATION_ERROR", std::nullopt},
      {"CORVANE_RELOCATION_BACKUP", std::nullopt},
      {"CORVANE_RELOCATION_KEPT", std::nullopt},
  };
  if (!outcome) {
    changes[0].second = outcome.error();
  } else {
    changes[1].second = *outcome;
    changes[2].second = kept;
  }
  if (auto started = reopen(changes); !started) {
    fmt::print(stderr, "Could not reopen the launcher: {}\n", started.error());
    return 1;
  }
  return code;
}

std::optional<std::string> moved_notice() {
  const char* backup = std::getenv("CORVANE_RELOCATION_BACKUP");
  if (!backup || !*backup) return std::nullopt;
  std::string notice = i18n::format(
      "Data moved. Old folders still use disk space: {paths}. Verify your worlds and instances before removing them "
      "yourself.",
      {{"paths", backup}});
  if (const char* kept = std::getenv("CORVANE_RELOCATION_KEPT"); kept && *kept) notice += fmt::format(" {}.", kept);
  return notice;
}

}  // namespace corvane::relocation

namespace corvane::move_window {

int run_with_window(const relocation::RelocateRequest& request) {
  (void)request;
  return backend::not_built_yet("the data move window");
}

}  // namespace corvane::move_window
