#include "native_mods/build_log.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::native_mods {
namespace {

namespace fs = std::filesystem;

class BuildLog : public test::HomeTest {};

TEST_F(BuildLog, MessagesMakeTheFolderAndWarningsOnlyAppend) {
  append_build_log("before the folder exists");
  EXPECT_FALSE(fs::exists(native_root())) << "a warning does not create the native folder";

  ASSERT_TRUE(log_build_message("Build completed."));
  append_build_log("kept (12 bytes)");
  ASSERT_TRUE(log_build_message("two\nlines"));
  EXPECT_EQ(test::read_file(build_log_path()), "Build completed.\nwarning: kept (12 bytes)\ntwo\nlines\n");
}

TEST_F(BuildLog, ALinkInTheLogsPlaceIsNotFollowed) {
  test::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "victim";
  test::write_file(target, "mine");
  fs::create_directories(native_root());
  fs::create_symlink(target, build_log_path());

  auto refused = log_build_message("message");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(build_log_path().string() + ": ")) << refused.error();
  append_build_log("warning");
  EXPECT_EQ(test::read_file(target), "mine");
}

}  // namespace
}  // namespace corvane::native_mods
