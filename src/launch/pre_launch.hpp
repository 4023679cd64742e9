#pragma once

// The pre-launch command: run before the game in a process group of its own, its output
// kept in small rings so that a failure can be explained. The game starts only when it
// ends with 0; a cancel kills the command and everything it started, while what a
// successful command left running keeps running.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "launch/command.hpp"

namespace corvane::launch::hook {

inline constexpr std::size_t capture_bytes = 8192;

// The last bytes one stream of a child wrote.
class OutputCapture {
 public:
  void append(std::string_view bytes);
  // The kept text (invalid UTF-8 replaced); after a drop, without the cut first line;
  // trimmed, and of it the last 20 lines.
  std::string tail_lines() const;
  bool dropped() const;

 private:
  mutable std::mutex mutex_;
  std::string ring_;
  bool dropped_ = false;
};

// "The pre-launch command was stopped, so the game did not start."
std::string stopped_message();

// Runs the command and waits for its end, checking `cancel` every `poll`. Errors:
// "The pre-launch command didn't run: {error}", "The pre-launch command failed (exit {code}),
// so the game did not start" (with ":", a line break and its last output lines when it
// wrote any), or the stopped message.
std::expected<void, std::string> run_pre_launch(const Command& command, const std::atomic<bool>& cancel,
                                                std::chrono::milliseconds poll = std::chrono::milliseconds(50));

// Beside a native-mod build step: once `cancel` is set, kills the step's whole process group
// (never a bare process id, which may belong to another program by then); returns when
// `done` is set or after the kill.
void kill_tree_when_cancelled(const std::atomic<bool>& done, const std::atomic<bool>& cancel, int group,
                              std::chrono::milliseconds poll = std::chrono::milliseconds(100));

}  // namespace corvane::launch::hook
