#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "corvane/platform/trash.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

TEST(TrashFolder, SameNamesGetNumbersAndNothingIsReplaced) {
  test::TempDir dir;
  const fs::path trash = dir.path() / "trash" / "deep";
  for (const char* content : {"one", "two", "three"}) {
    test::write_file(dir.path() / "a.txt", content);
    ASSERT_TRUE(move_into_trash_folder(dir.path() / "a.txt", trash));
  }
  EXPECT_EQ(test::read_file(trash / "a.txt"), "one");
  EXPECT_EQ(test::read_file(trash / "a.txt 2"), "two");
  EXPECT_EQ(test::read_file(trash / "a.txt 3"), "three");
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));

  // A folder with a trailing separator keeps its own name.
  test::write_file(dir.path() / "World" / "level.dat", "x");
  ASSERT_TRUE(move_into_trash_folder(dir.path().string() + "/World/", trash));
  EXPECT_EQ(test::read_file(trash / "World" / "level.dat"), "x");
}

TEST(TrashFolder, Refusals) {
  test::TempDir dir;
  EXPECT_EQ(move_into_trash_folder("/", dir.path() / "t").error(), "Nothing to move");
  auto missing = move_into_trash_folder(dir.path() / "gone", dir.path() / "t");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  test::write_file(dir.path() / "file", "x");
  test::write_file(dir.path() / "b.txt", "b");
  auto blocked = move_into_trash_folder(dir.path() / "b.txt", dir.path() / "file");
  ASSERT_FALSE(blocked);
  EXPECT_THAT(blocked.error(), MatchesRegex(".*/file: Not a directory"));
  EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
}

TEST(FreedesktopTrash, EntryAndRecordShareAFreeName) {
  test::TempDir dir;
  const fs::path trash = dir.path() / "Trash";
  const auto now = std::chrono::system_clock::now();
  // A stray entry without a record takes "a b%.txt"; the first deletion passes over it.
  test::write_file(trash / "files" / "a b%.txt", "stray");
  for (const char* content : {"one", "two"}) {
    test::write_file(dir.path() / "a b%.txt", content);
    ASSERT_TRUE(move_into_freedesktop_trash(dir.path() / "a b%.txt", trash, now));
  }
  EXPECT_EQ(test::read_file(trash / "files" / "a b%.txt"), "stray");
  EXPECT_EQ(test::read_file(trash / "files" / "a b%.txt 2"), "one");
  EXPECT_EQ(test::read_file(trash / "files" / "a b%.txt 3"), "two");
  EXPECT_FALSE(fs::exists(trash / "info" / "a b%.txt.trashinfo"));
  const std::string record = test::read_file(trash / "info" / "a b%.txt 2.trashinfo");
  EXPECT_THAT(record, MatchesRegex("\\[Trash Info\\]\nPath=/.*/a%20b%25.txt\n"
                                   "DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
  EXPECT_EQ(record.find(dir.path().string()) != std::string::npos, true);
}

TEST(FreedesktopTrash, AFailedMoveLeavesNoRecord) {
  test::TempDir dir;
  const fs::path trash = dir.path() / "Trash";
  auto missing = move_into_freedesktop_trash(dir.path() / "gone", trash, std::chrono::system_clock::now());
  ASSERT_FALSE(missing);
  test::write_file(dir.path() / "x", "x");
  // Another file system: the rename fails and its record goes with it.
  const fs::path other = fs::path("/dev/shm") / ("corvane-trash-" + std::to_string(::getpid()));
  fs::create_directories(other);
  struct stat a, b;
  if (::stat(dir.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "no second file system here";
  }
  auto moved = move_into_freedesktop_trash(dir.path() / "x", other / "Trash", std::chrono::system_clock::now());
  EXPECT_FALSE(moved);
  EXPECT_TRUE(fs::exists(dir.path() / "x"));
  EXPECT_TRUE(fs::is_empty(other / "Trash" / "info"));
  fs::remove_all(other);
}

TEST(MoveToTrash, TheVariableNamesAPlainFolder) {
  test::TempDir dir;
  test::ScopedEnv trash("CORVANE_LAUNCHER_TRASH", (dir.path() / "bin").string());
  test::write_file(dir.path() / "w" / "f", "x");
  ASSERT_TRUE(move_to_trash(dir.path() / "w"));
  EXPECT_TRUE(fs::exists(dir.path() / "bin" / "w" / "f"));
  test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  test::ScopedEnv empty("CORVANE_LAUNCHER_TRASH", "");
  test::write_file(dir.path() / "v", "x");
  ASSERT_TRUE(move_to_trash(dir.path() / "v"));
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "Trash" / "files" / "v"));
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "Trash" / "info" / "v.trashinfo"));
  // A trash made here is the user's alone.
  EXPECT_EQ(fs::status(dir.path() / "data" / "Trash" / "files").permissions() & fs::perms::others_all, fs::perms::none);
}

TEST(MoveToTrash, AnotherFileSystemUsesTheTrashAtItsTop) {
  test::TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  test::ScopedEnv unset("CORVANE_LAUNCHER_TRASH", std::nullopt);
  const fs::path shm = "/dev/shm";
  struct stat a, b;
  if (::stat(dir.path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system here";
  const fs::path top_trash = shm / (".Trash-" + std::to_string(::getuid()));
  const bool had_trash = fs::exists(top_trash);
  const std::string name = "corvane-world-" + std::to_string(::getpid());
  test::write_file(shm / name / "level.dat", "x");
  auto moved = move_to_trash(shm / name);
  EXPECT_TRUE(moved) << moved.error();
  EXPECT_TRUE(fs::exists(top_trash / "files" / name / "level.dat"));
  EXPECT_TRUE(fs::exists(top_trash / "info" / (name + ".trashinfo")));
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "Trash" / "files" / name));
  fs::remove_all(shm / name);
  fs::remove_all(top_trash / "files" / name);
  fs::remove(top_trash / "info" / (name + ".trashinfo"));
  if (!had_trash) fs::remove_all(top_trash);
}

}  // namespace
}  // namespace corvane::platform
