#include "import_folders/import_folders.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::import_folders {
namespace {

namespace fs = std::filesystem;
using test::write_file;

TEST(ImportFolders, CopyLeavesOutLinksAndTheBranchLeadingToTheTarget) {
  test::TempDir dir;
  auto game = dir.path() / "game";
  write_file(game / "options.txt", "o");
  write_file(game / "saves" / "w" / "level.dat", "l");
  write_file(dir.path() / "elsewhere" / "secret", "s");
  fs::create_directory_symlink(dir.path() / "elsewhere", game / "saves" / "junction");
  fs::create_directories(game / "instances" / "imported");
  auto target = game / "instances" / "imported";

  auto copied = copy_tree_without_links(game, dir.path() / "copy", true, false, fs::canonical(target));
  EXPECT_TRUE(copied);
  EXPECT_FALSE(fs::exists(dir.path() / "copy")) << "the game folder itself leads to the target";

  copied = copy_tree_without_links(game / "saves", dir.path() / "copy" / "saves", true, false, fs::canonical(target));
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_TRUE(fs::exists(dir.path() / "copy" / "saves" / "w" / "level.dat"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "copy" / "saves" / "junction")));

  fs::create_directories(dir.path() / "copy2");
  ASSERT_TRUE(copy_tree_without_links(game, dir.path() / "copy2" / "game", true, false, std::nullopt));
  EXPECT_TRUE(fs::exists(dir.path() / "copy2" / "game" / "instances" / "imported"));
  EXPECT_TRUE(copy_tree_without_links(game / "saves" / "junction", dir.path() / "j", true, true, std::nullopt));
  EXPECT_FALSE(fs::exists(dir.path() / "j"));
}

TEST(ImportFolders, GameFoldersAndChildren) {
  test::TempDir dir;
  write_file(dir.path() / "b-only-options" / "options.txt", "");
  fs::create_directories(dir.path() / "a-mods" / "mods");
  fs::create_directories(dir.path() / "not-a-game" / "stuff");
  std::function<std::optional<std::string>(const fs::path&, const std::string&)> make =
      [](const fs::path& folder, const std::string& label) -> std::optional<std::string> {
    if (folder.filename() == "skipped") return std::nullopt;
    return label + ":" + folder.filename().string();
  };
  fs::create_directories(dir.path() / "skipped" / "saves");
  EXPECT_THAT(game_folders_in<std::string>(dir.path(), "Prism", make),
              testing::ElementsAre("Prism:a-mods", "Prism:b-only-options"));
  EXPECT_TRUE(game_folders_in<std::string>(dir.path() / "missing", "X", make).empty());

  EXPECT_TRUE(any_child_has(dir.path(), "options.txt"));
  EXPECT_FALSE(any_child_has(dir.path(), "level.dat"));
  EXPECT_FALSE(any_child_has(dir.path() / "missing", "options.txt"));
}

}  // namespace
}  // namespace corvane::import_folders
