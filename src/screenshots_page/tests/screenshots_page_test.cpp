#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <filesystem>

#include "corvane/test/temp_home.hpp"
#include "screenshots_page/screenshots_page.hpp"
#include "storage/storage.hpp"

namespace corvane::screenshots_page {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

class Screenshots : public ::testing::Test {
 protected:
  test::TempDir game;
  fs::path dir() const { return game.path() / "screenshots"; }
  void shot(const std::string& name, std::int64_t seconds, std::string_view bytes = "picture") {
    test::write_file(dir() / name, bytes);
    struct timespec times[2] = {{seconds, 0}, {seconds, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir() / name).c_str(), times, 0), 0);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& s : list_screenshots(game.path())) out.push_back(s.name);
    return out;
  }
};

TEST_F(Screenshots, PicturesOnlyNewestFirstThenNamesDescending) {
  EXPECT_TRUE(list_screenshots(game.path()).empty());
  shot("a.png", 1000);
  shot("b.png", 1000);
  shot("Shot.PNG", 2000);
  shot("photo.jpeg", 500);
  shot("c.JpG", 999);
  shot("shot.webp", 3000);
  shot("noextension", 3000);
  shot(".png", 3000);
  fs::create_directories(dir() / "old.png");
  fs::create_symlink(dir() / "a.png", dir() / "link.png");
  EXPECT_EQ(names(), (std::vector<std::string>{"Shot.PNG", "b.png", "a.png", "c.JpG", "photo.jpeg"}));

  auto first = list_screenshots(game.path()).front();
  EXPECT_EQ(first.path, dir() / "Shot.PNG");
  EXPECT_EQ(first.size, 7u);
  EXPECT_EQ(first.modified, 116'444'736'000'000'000 + 2000 * 10'000'000LL + 5'000'000);
  EXPECT_EQ(unix_millis(first.modified), 2'000'500);
}

TEST_F(Screenshots, FindByNameOrStemOnly) {
  shot("2024-05-01_12.00.00.png", 1);
  shot("other.png", 2);
  EXPECT_EQ(find_screenshot(game.path(), "2024-05-01_12.00.00")->name, "2024-05-01_12.00.00.png");
  EXPECT_EQ(find_screenshot(game.path(), "2024-05-01_12.00.00.png")->name, "2024-05-01_12.00.00.png");
  for (const char* wrong : {"2024-05-01_12.00", "OTHER", "other.PNG"}) {
    auto missing = find_screenshot(game.path(), wrong);
    ASSERT_FALSE(missing) << wrong;
    EXPECT_EQ(missing.error(), fmt::format("No screenshot {} in {}", wrong, dir().string()));
  }
  test::TempDir empty;
  EXPECT_EQ(find_screenshot(empty.path(), "x").error(),
            fmt::format("No screenshot x in {}", (empty.path() / "screenshots").string()));
}

TEST_F(Screenshots, TrashItemMovesTheFileOrSaysWhy) {
  test::TempDir trash;
  test::ScopedEnv env("CORVANE_LAUNCHER_TRASH", trash.path().string());
  shot("a.png", 1);
  ASSERT_TRUE(storage::trash_item(dir() / "a.png", "a.png"));
  EXPECT_TRUE(fs::exists(trash.path() / "a.png"));
  auto failed = storage::trash_item(dir() / "a.png", "a.png");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Could not move a.png to the trash: No such file or directory");
}

}  // namespace
}  // namespace corvane::screenshots_page
