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

TEST(Process, AProcFileThatFailsToReadGivesWhatWasReadInsteadOfThrowing) {
  EXPECT_EQ(read_proc_file("/proc/self/comm").empty(), false);
  EXPECT_EQ(read_proc_file("/proc/no-such-process/cmdline"), "");
  // A folder opens but fails every read, as the files of a process that is ending do.
  EXPECT_EQ(read_proc_file("/proc/self"), "");
}

}  // namespace
}  // namespace corvane::platform
