#pragma once

// A launch hook's processes kept together: the command starts as the leader of a new
// process group, and ending the job (or dropping it) kills the whole group, so nothing the
// hook started stays behind when the launcher gives up on it.

#include <sys/types.h>

#include <expected>
#include <string>

#include "corvane/platform/folder_handles.hpp"
#include "launch/command.hpp"

namespace corvane::launch {

// The process group of a started hook. Dropping it kills every process still in the group.
class KillJob {
 public:
  KillJob() = default;
  explicit KillJob(pid_t group) : group_(group) {}
  KillJob(KillJob&& other) noexcept : group_(other.group_) { other.group_ = 0; }
  KillJob& operator=(KillJob&& other) noexcept;
  KillJob(const KillJob&) = delete;
  KillJob& operator=(const KillJob&) = delete;
  ~KillJob() { terminate(); }

  pid_t group() const { return group_; }
  // Ends every process of the group (SIGKILL); the job is empty afterwards.
  void terminate();
  // Lets the group live on: what the command left running keeps running.
  void release() { group_ = 0; }

 private:
  pid_t group_ = 0;
};

// The started hook: its process id and the reading ends of its output pipes.
struct HookChild {
  pid_t pid = 0;
  platform::Fd out;
  platform::Fd err;
  // Waits for the hook itself to end; gives its exit code (128 + signal when killed).
  int wait();
};

struct SpawnedHook {
  HookChild child;
  KillJob job;
};

// How a process is started: its standard streams and whether it leads a process group of
// its own (which is then what a cancel or the end of the launcher kills).
struct SpawnOptions {
  bool null_stdin = true;     // else the launcher's own standard input
  bool pipe_output = false;   // output and errors on pipes, else the launcher's own streams
  bool new_group = true;
};
struct SpawnedProcess {
  pid_t pid = 0;
  platform::Fd out;
  platform::Fd err;
};
// The one process starter: the command's working folder and environment changes applied
// to ours. The error is the errno of the failed start.
std::expected<SpawnedProcess, int> spawn_process(const Command& command, const SpawnOptions& options);

// Waits for a process to end; its exit code, 128 + signal when it was killed, -1 when it
// could not be waited for.
int wait_for_exit(pid_t pid);

// Starts `command` (standard input from /dev/null, output and errors on pipes) as the
// leader of a new process group. Gives "{program}: {system text}" when it cannot start.
std::expected<SpawnedHook, std::string> spawn_in_kill_job(Command command);

}  // namespace corvane::launch
