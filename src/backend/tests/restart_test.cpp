#include "backend/restart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Restart, StartsTheProgramWithItsArgumentsAndTheMarkThenEndsThisProcess) {
  // The child forks here, so it writes to this test's own folder. The started shell inherits
  // the death test's status pipe, so EXPECT_EXIT returns only after the shell has ended.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (bool mark : {true, false}) {
    test::TempDir dir;
    const fs::path answer = dir.path() / "answer";
    test::ScopedEnv left_over(min_restarted_variable, "stale");
    const std::vector<std::string> arguments{
        "-c", "printf '%s|%s|%s' \"$1\" \"$2\" \"${CORVANE_LAUNCHER_MIN_RESTARTED-unset}\" > \"$0\"", answer.string(),
        "two words", "--flag"};
    EXPECT_EXIT((void)restart_program("/bin/sh", arguments, mark), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_all(answer), mark ? "two words|--flag|1" : "two words|--flag|unset");
  }
}

TEST(Restart, AFailedStartIsASentenceAndThisProcessGoesOn) {
  EXPECT_EQ(restart_program("/nonexistent/corvane-launcher", {"play"}, true),
            "Could not start /nonexistent/corvane-launcher: No such file or directory. Close the launcher and open "
            "it again.");
}

TEST(Restart, OwnArgumentsAreTheCommandLineWithoutTheProgram) {
  auto expected = ::testing::internal::GetArgvs();
  ASSERT_FALSE(expected.empty());
  expected.erase(expected.begin());
  EXPECT_EQ(own_arguments(), expected);
}

}  // namespace
}  // namespace corvane::backend
