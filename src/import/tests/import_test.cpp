#include "import/import.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::import {
namespace {

namespace fs = std::filesystem;

TEST(IsGameFolder, AnyOneMarkerFileOrFolderMakesAGameFolder) {
  test::TempDir dir;
  for (const char* marker : {"saves", "mods", "options.txt", "resourcepacks", "config"}) {
    for (bool as_folder : {false, true}) {
      const auto entry = dir.path() / (std::string(marker) + (as_folder ? "-folder" : "-file"));
      if (as_folder)
        fs::create_directories(entry / marker);
      else
        test::write_file(entry / marker, "");
      auto found = is_game_folder(fs::directory_entry(entry));
      ASSERT_TRUE(found) << entry;
      EXPECT_EQ(found->path(), entry);
    }
  }
}

TEST(IsGameFolder, OtherEntriesAreNot) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  test::write_file(dir.path() / "other" / "level.dat", "");
  test::write_file(dir.path() / "options.txt", "a file, not a folder holding one");
  for (const char* name : {"empty", "other", "options.txt", "missing"})
    EXPECT_FALSE(is_game_folder(fs::directory_entry(dir.path() / name))) << name;
}

}  // namespace
}  // namespace corvane::import
