#pragma once

#include <corvane/base/clock.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvane::ui {

// Work for the UI thread: tasks posted from any thread and timers on the process clock. The
// window's event loop (or a test) runs what is due; the wake-up hook tells the loop that
// something was posted from another thread.
class ForegroundExecutor {
 public:
  using TimerId = std::uint64_t;

  void post(std::function<void()> task);
  TimerId timer(Clock::Duration after, std::function<void()> task);
  void cancel(TimerId id);
  // Runs the posted tasks and the timers that are due now (tasks they post run too).
  std::size_t run_until_idle();
  std::optional<Clock::Instant> next_deadline() const;
  void set_wakeup(std::function<void()> wakeup);

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::multimap<Clock::Instant, std::pair<TimerId, std::function<void()>>> timers_;
  TimerId next_id_ = 1;
  std::function<void()> wakeup_;
};

// A pool of worker threads for work that must not hold up frames. A result goes back to the
// UI thread through ForegroundExecutor::post.
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(unsigned threads = 0);  // 0: one per core, at most 8
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  void spawn(std::function<void()> work);
  // Waits until every spawned piece of work has finished.
  void wait_idle();

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process's pool, made on first use.
BackgroundExecutor& background_executor();

}  // namespace corvane::ui
