#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

struct CapturedRun {
  // Options of one run.
  std::filesystem::path working_folder;
  // Set by another thread: the run's whole process group is killed and the run ends.
  const std::atomic<bool>* cancel = nullptr;
  // A run still going after this long is killed the same way.
  std::chrono::steady_clock::duration time_limit = std::chrono::hours(1);
  // Only the last this many bytes of each stream are kept.
  std::size_t tail_bytes = 64 * 1024;
};

struct CapturedResult {
  int exit_code = -1;  // when the program exited
  int signal = 0;      // when a signal ended it
  bool cancelled = false;
  bool timed_out = false;
  std::string out;  // tails of the two streams
  std::string err;
};

// Runs a program (no PATH search) with no standard input and both output streams captured, in
// a process group of its own so that whatever it starts goes with it. The error is the reason
// it could not be started.
std::expected<CapturedResult, std::string> run_captured(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const CapturedRun& options);

}  // namespace corvane::platform
