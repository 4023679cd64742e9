#include "native_mods/cache_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::native_mods {
namespace {

namespace fs = std::filesystem;
using test::write_file;

TEST(CargoLockFiles, Names) {
  for (const char* name : {".cargo-lock", ".package-cache", ".package-cache-mutate", ".build.lock"}) {
    EXPECT_TRUE(is_cargo_lock_file(name)) << name;
  }
  for (const char* name : {"a/.cargo-lock", ".cargo-lock.bak", "cargo-lock", ""}) {
    EXPECT_FALSE(is_cargo_lock_file(name)) << name;
  }
}

bool locked_elsewhere(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto free = platform::try_lock(fd, true);
  ::close(fd);
  return free && !*free;
}

TEST(CargoLockFiles, TakesTheLocksACargoWouldTake) {
  test::TempDir dir;
  auto debug = dir.path() / "target" / "debug";
  fs::create_directories(debug);
  auto home = dir.path() / "cargo-home";
  write_file(home / ".package-cache-mutate", "");
  {
    auto build = cargo_lock_files(platform::open_folder(debug)->get(), debug);
    ASSERT_TRUE(build);
    EXPECT_TRUE(locked_elsewhere(debug / ".cargo-lock"));
    auto cache = cargo_lock_files(platform::open_folder(home)->get(), home);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_TRUE(locked_elsewhere(home / ".package-cache"));
    EXPECT_TRUE(locked_elsewhere(home / ".package-cache-mutate"));
  }
  EXPECT_FALSE(locked_elsewhere(debug / ".cargo-lock"));

  // Busy on the second file: the first one is let go again.
  write_file(home / ".cargo-lock", "");
  int holder = ::open((home / ".package-cache").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(platform::try_lock(holder, true), true);
  auto busy = cargo_lock_files(platform::open_folder(home)->get(), home);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, run_leases::LeaseError::Kind::busy);
  EXPECT_FALSE(locked_elsewhere(home / ".cargo-lock"));
  ::close(holder);
}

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
}  // namespace corvane::native_mods
