#include "account/clock.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "corvane/base/test_hooks.hpp"

namespace corvane::account {

namespace {

class SkippingClock final : public Clock {
 public:
  Instant now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() + skipped_;
  }
  WallTime wall_now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(skipped_);
  }
  void sleep_for(Duration d) override {
    std::lock_guard lock(mutex_);
    skipped_ += d;
  }

 private:
  mutable std::mutex mutex_;
  Duration skipped_{};
};

}  // namespace

Clock& account_clock() {
  if constexpr (test_hooks::enabled) {
    static const bool skip = [] {
      const char* set = std::getenv("CORVANE_TEST_SKIP_WAITS");
      return set && std::strcmp(set, "1") == 0;
    }();
    static SkippingClock skipping;
    if (skip) return skipping;
  }
  return clock();
}

}  // namespace corvane::account
