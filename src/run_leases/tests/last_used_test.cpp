#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "corvane/test/temp_home.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using test::write_file;

TEST(TouchLastUsed, WritesTheMarkerBesideOrInsideWithoutFollowingLinks) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "sdk");
  write_file(dir.path() / "tools" / "tool.exe", "x");
  ASSERT_TRUE(touch_last_used(dir.path() / "sdk"));
  EXPECT_TRUE(fs::exists(dir.path() / "sdk" / ".last-used"));
  ASSERT_TRUE(touch_last_used(dir.path() / "tools" / "tool.exe"));
  EXPECT_TRUE(fs::exists(dir.path() / "tools" / ".tool.exe.last-used"));

  auto marker = dir.path() / "sdk" / ".last-used";
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(marker, old);
  ASSERT_TRUE(touch_last_used(dir.path() / "sdk"));
  EXPECT_GT(fs::last_write_time(marker), old + std::chrono::hours(47));

  EXPECT_TRUE(touch_last_used(dir.path() / "not-there"));
  EXPECT_FALSE(fs::exists(dir.path() / "not-there"));

  fs::create_directory_symlink(dir.path() / "tools", dir.path() / "linked");
  auto through_link = touch_last_used(dir.path() / "linked" / "tool.exe");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error(), (dir.path() / "linked").string() + " is a link.");
  auto the_link = touch_last_used(dir.path() / "linked");
  ASSERT_FALSE(the_link);
  EXPECT_FALSE(fs::exists(dir.path() / "tools" / ".last-used"));
}

}  // namespace
}  // namespace corvane::run_leases
