#include "corvane/base/clock.hpp"

#include <atomic>
#include <thread>

namespace corvane {
namespace {

SystemClock& system_clock() {
  // Never destroyed: detached threads may still ask for the time while the process ends.
  static SystemClock* instance = new SystemClock();
  return *instance;
}

std::atomic<Clock*>& current() {
  static std::atomic<Clock*> clock{&system_clock()};
  return clock;
}

}  // namespace

void SystemClock::sleep_for(Duration d) { std::this_thread::sleep_for(d); }

ManualClock::ManualClock(WallTime wall_start) : wall_start_(wall_start) {}

Clock::Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return Instant{} + elapsed_;
}

Clock::WallTime ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

void ManualClock::sleep_for(Duration d) {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(d);
  if (d > Duration::zero()) elapsed_ += d;
}

void ManualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  elapsed_ += d;
}

std::vector<Clock::Duration> ManualClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

Clock& clock() { return *current().load(std::memory_order_acquire); }

ScopedClock::ScopedClock(Clock& replacement) : previous_(current().exchange(&replacement)) {}

ScopedClock::~ScopedClock() { current().store(previous_); }

}  // namespace corvane
