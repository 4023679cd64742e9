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

}  // namespace
}  // namespace corvane::native_mods
