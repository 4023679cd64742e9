#include "corvane/platform/captured_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace corvane::platform {
namespace {

TEST(CapturedRun, ExitCodesStreamsAndTails) {
  CapturedRun options;
  options.tail_bytes = 1000;
  auto run = run_captured("/bin/sh", {"-c", "echo out; echo err >&2; head -c 5000 /dev/zero | tr '\\0' x; exit 7"},
                          options);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 7);
  EXPECT_EQ(run->err, "err\n");
  // Only the end of a long output is kept.
  EXPECT_EQ(run->out, std::string(1000, 'x'));

  EXPECT_FALSE(run_captured("/no/such/program", {}, {}));
  auto killed = run_captured("/bin/sh", {"-c", "kill -9 $$"}, {});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->signal, 9);
}

TEST(CapturedRun, CancelEndsTheWholeGroup) {
  // A helper in the background holds the output open: the run ends only when the group dies.
  const auto marker = std::filesystem::temp_directory_path() / ("corvane-captured-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  std::atomic<bool> cancel{false};
  std::jthread canceller([&](std::stop_token stop) {
    while (!stop.stop_requested() && !std::filesystem::exists(marker)) std::this_thread::yield();
    cancel = true;
  });
  CapturedRun options;
  options.cancel = &cancel;
  auto run = run_captured("/bin/sh", {"-c", "sleep 1000 & touch '" + marker.string() + "'; wait"}, options);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->cancelled);
  EXPECT_EQ(run->signal, 9);
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace corvane::platform
