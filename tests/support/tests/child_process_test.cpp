#include "corvane/test/child_process.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::test {
namespace {

TEST(ChildProcess, CapturesStreamsExitCodeAndInput) {
  auto r = run_program("/bin/sh", {"-c", "cat; echo err >&2; echo \"$CORVANE_X\"; exit 3"},
                       {.env = {{"CORVANE_X", "set"}}, .stdin_data = "from stdin\n"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "from stdin\nset\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(ChildProcess, RunsTheLauncher) {
  TempHome home;
  auto r = run_launcher({"--version"}, {.env = home.environment()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("corvane-launcher ", 0), 0u) << r.out;
}

TEST(TempHome, PointsTheDataRootsIntoAFreshFolderAndRemovesIt) {
  std::filesystem::path root;
  {
    TempHome home;
    root = home.root();
    EXPECT_EQ(std::string(std::getenv("CORVANE_LAUNCHER_HOME")), home.launcher_home().string());
    EXPECT_EQ(std::string(std::getenv("CORVANE_HOME")), home.game_home().string());
    EXPECT_EQ(std::string(std::getenv("CORVANE_LAUNCHER_LOCATION_FILE")), home.location_file().string());
    EXPECT_TRUE(std::filesystem::exists(root));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace corvane::test
