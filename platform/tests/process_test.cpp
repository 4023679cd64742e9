#include "corvane/platform/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::platform {
namespace {

TEST(Process, TellsWhetherAProcessRuns) {
  EXPECT_TRUE(process_running(current_process_id()));
  EXPECT_TRUE(process_running(1));
  EXPECT_FALSE(process_running(0));
  EXPECT_FALSE(process_running(999'999'999));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(process_running(static_cast<std::uint64_t>(child)));
}

}  // namespace
}  // namespace corvane::platform
