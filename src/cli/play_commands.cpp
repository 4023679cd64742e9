#include "cli/play_commands.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>

#include "account/session.hpp"
#include "cli/output.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "instances/before_play.hpp"
#include "instances/lookup.hpp"
#include "java_launch/game_command.hpp"
#include "java_launch/planner.hpp"
#include "launch/game_command.hpp"
#include "launch/kill_job.hpp"
#include "multiplayer/server_list.hpp"
#include "run_leases/run_leases.hpp"
#include "run_leases/spawn.hpp"

namespace corvane::cli {

namespace fs = std::filesystem;

namespace {

// The last terminal signal that reached us while a game ran; passed on to its group.
std::atomic<int> pending_signal{0};
extern "C" void note_signal(int signal) { pending_signal.store(signal); }

// Catches interrupts while the game runs, so that they end the game's group rather than
// leaving the game behind without its launcher; puts the old handlers back when done.
class ForwardSignals {
 public:
  ForwardSignals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the wait returns so the signal is passed on
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &action, &old_[i]);
  }
  ~ForwardSignals() {
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &old_[i], nullptr);
  }
  ForwardSignals(const ForwardSignals&) = delete;
  ForwardSignals& operator=(const ForwardSignals&) = delete;

 private:
  static constexpr std::array<int, 3> signals_{SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> old_{};
};

int wait_forwarding(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) >= 0) break;
    if (errno != EINTR) return -1;
    if (const int signal = pending_signal.exchange(0)) ::killpg(pid, signal);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

constexpr const char* java_only_options =
    "{} plays Minecraft: Java Edition: --version, --world, --creative, --join and --account are for Corvane "
    "instances.";

}  // namespace

std::string java_server_address(const fs::path& game_folder, std::string_view text) {
  const auto list = server_list::load_or_empty(game_folder);
  auto position = server_list::find_entry(list, text);
  if (position && *position >= 1 && *position <= list.entries.size()) return list.entries[*position - 1].address;
  return std::string(text);
}

CommandResult run_foreground(launch::Command command) {
  // The folders the game uses are leased while it runs: clean-up and deletion leave them be.
  std::vector<run_leases::FileLock> leases;
  auto identities = run_leases::lease_game_folders(command);
  if (identities) {
    auto held = run_leases::hold_leases(*identities);
    if (held) {
      leases = std::move(*held);
    } else {
      identities = std::unexpected(held.error());
    }
  }
  if (!identities) {
    print_error_line(fmt::format("warning: Starting without marking the game's folders as in use: {}",
                                 run_leases::to_string(identities.error())));
  }

  const std::string program = command.program.string();
  ForwardSignals forward;
  auto started = run_leases::spawn_with_diagnostics(
      command, launch::SpawnOptions{.null_stdin = false, .pipe_output = false, .new_group = true});
  if (!started) return CommandResult::fail(fmt::format("Could not run {}: {}", program, started.error().text));
  const int code = wait_forwarding(started->pid);
  if (code < 0) return CommandResult::fail(fmt::format("Could not start {}: {}", program, platform::error_text(errno)));
  return CommandResult::success(code);
}

void post_exit_hook(const instances::Launch& hooks, const fs::path& game_folder,
                    const std::vector<std::pair<std::string, std::string>>& hook_env) {
  auto command = launch::post_exit_command(java_launch::hooks_of(hooks), game_folder, hook_env);
  if (!command) return;
  auto started = launch::spawn_process(*command, launch::SpawnOptions{.null_stdin = true, .pipe_output = false,
                                                                     .new_group = false});
  if (!started) {
    print_error_line(fmt::format("The post-exit command didn't run: {}", platform::error_text(started.error())));
    return;
  }
  const int code = launch::wait_for_exit(started->pid);
  if (code != 0) print_error_line(fmt::format("The post-exit command failed (exit code: {}).", code));
}

CommandResult run_play(const CliCommand::Play& c) {
  auto instance = instances::resolve_instance_for_play(c.instance);
  if (!instance) return CommandResult::fail(instance.error());
  if (!instance->java) {
    // The Corvane client is started from here once its releases can be installed.
    return CommandResult::fail("`play` of a Corvane instance is not built yet.");
  }

  if (c.version || c.world || c.join || c.account || c.creative)
    return CommandResult::fail(fmt::format(fmt::runtime(java_only_options), instance->name));
  std::optional<std::string> server;
  if (c.server) server = java_server_address(instance->game_folder, *c.server);

  auto planned = java_launch::plan_java_launch(*instance, server, [](const std::string& line) { print_error_line(line); });
  if (!planned) return CommandResult::fail(planned.error());
  if (auto notice = account::take_keychain_warning()) print_error_line(*notice);

  launch::Command game = std::move(*planned);
  for (const auto& word : c.arg) game.args.push_back(word);
  const auto hook_env = instances::hook_environment(*instance, game.program);
  for (const auto& [name, value] : hook_env) game.set_env(name, value);
  const auto start = std::chrono::steady_clock::now();

  CommandResult result;
  auto final_command = java_launch::game_command_for(std::move(game), *instance);
  if (!final_command) {
    result = CommandResult::fail(final_command.error());
  } else {
    result = run_foreground(std::move(*final_command));
  }

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  if (auto recorded = instances::record_play_time(instance->key, static_cast<std::uint64_t>(seconds.count()));
      !recorded)
    print_error_line(fmt::format("Play time not saved: {}", recorded.error()));
  post_exit_hook(instance->launch, instance->game_folder, hook_env);
  return result;
}

}  // namespace corvane::cli
