#include "launch/kill_job.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <vector>

extern char** environ;

namespace corvane::launch {

KillJob& KillJob::operator=(KillJob&& other) noexcept {
  if (this != &other) {
    terminate();
    group_ = other.group_;
    other.group_ = 0;
  }
  return *this;
}

void KillJob::terminate() {
  if (group_ > 0) ::killpg(group_, SIGKILL);
  group_ = 0;
}

int HookChild::wait() { return wait_for_exit(pid); }

namespace {

std::string system_text(int err) { return platform::error_text(err); }

// The environment the hook gets: ours with the command's changes.
std::vector<std::string> child_environment(const Command& command) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& change : command.env) {
    if (change.value) {
      values[change.name] = *change.value;
    } else {
      values.erase(change.name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : values) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

std::expected<SpawnedProcess, int> spawn_process(const Command& command, const SpawnOptions& options) {
  platform::Fd out_read, out_write, err_read, err_write;
  if (options.pipe_output) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno);
    out_read = platform::Fd(out[0]);
    out_write = platform::Fd(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(errno);
    err_read = platform::Fd(err[0]);
    err_write = platform::Fd(err[1]);
  }

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (options.null_stdin) ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.pipe_output) {
    ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  }
  if (command.working_folder) ::posix_spawn_file_actions_addchdir_np(&actions, command.working_folder->c_str());
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // The group exists before the program runs, so nothing it starts can leave it by racing us.
  if (options.new_group) flags |= POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setflags(&attributes, flags);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);

  std::vector<std::string> args{command.program.string()};
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env = child_environment(command);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (rc != 0) return std::unexpected(rc);
  return SpawnedProcess{pid, std::move(out_read), std::move(err_read)};
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::expected<SpawnedHook, std::string> spawn_in_kill_job(Command command) {
  auto started = spawn_process(command, SpawnOptions{.null_stdin = true, .pipe_output = true, .new_group = true});
  if (!started) return std::unexpected(fmt::format("{}: {}", command.program.string(), system_text(started.error())));
  SpawnedHook hook;
  hook.child.pid = started->pid;
  hook.child.out = std::move(started->out);
  hook.child.err = std::move(started->err);
  hook.job = KillJob(started->pid);
  return hook;
}

}  // namespace corvane::launch
