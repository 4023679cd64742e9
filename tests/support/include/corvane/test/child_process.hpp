#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct RunResult {
  int exit_code = -1;  // 128 + signal when the child was killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  // Changes to the inherited environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_data;
  std::optional<std::filesystem::path> working_folder;
  // Standard output goes to this file (e.g. /dev/full) instead of being captured.
  std::optional<std::filesystem::path> stdout_file;
  std::chrono::seconds timeout{120};
};

// Runs a program, feeding standard input and capturing both output streams.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A child that keeps running while the test works: started with its standard output on a
// pipe, waited for until it prints a line, killed (SIGKILL) and reaped when destroyed.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Reads standard output until a line equal to `line` arrives; false at end of output or
  // after `timeout` (a guard against a hung child, not a measurement).
  bool wait_for_line(const std::string& line, std::chrono::seconds timeout = std::chrono::seconds(60));
  // Kills the child with `signal` and waits for its end; gives its exit status as RunResult does.
  int kill_and_wait(int signal);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The lease helper built with the tests (tests/support/lease_helper): another launcher
// process that takes run leases or removes folders as CORVANE_TEST_HELPER says.
std::filesystem::path lease_helper_path();

// The corvane-launcher built alongside the tests.
std::filesystem::path launcher_path();
RunResult run_launcher(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace corvane::test
