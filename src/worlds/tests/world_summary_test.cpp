// Reading worlds: level.dat fields and their defaults, the list order, the look-up by name
// and the icon read.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "corvane/test/temp_home.hpp"
#include "worlds/tests/world_fixture.hpp"
#include "worlds/worlds_page.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nbt::NbtValue;
using test::worlds::compound;
using test::worlds::make_world;
using test::worlds::text;
using namespace std::chrono_literals;

using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

void set_modified(const fs::path& file, std::int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

struct DataCase {
  const char* label;
  NbtValue data;
  std::string name;  // "" means the folder's name
  std::string mode;
  std::optional<std::int64_t> last_played_ms;  // none: the file's modification time
};

TEST(WorldSummary, DataFieldsAndTheirDefaults) {
  using B = std::int8_t;
  using S = std::int16_t;
  using I = std::int32_t;
  using L = std::int64_t;
  const std::vector<DataCase> cases = {
      {"plain", compound({{"LevelName", text("Island")}, {"LastPlayed", NbtValue(L(1'700'000'000'000))}}), "Island",
       "Survival", 1'700'000'000'000},
      {"spaces kept", compound({{"LevelName", text("  My World  ")}}), "  My World  ", "Survival", {}},
      {"only spaces", compound({{"LevelName", text(" \t\u3000 ")}}), "", "Survival", {}},
      {"name not a string", compound({{"LevelName", NbtValue(I(4))}}), "", "Survival", {}},
      {"creative", compound({{"GameType", NbtValue(I(1))}}), "", "Creative", {}},
      {"adventure long", compound({{"GameType", NbtValue(L(2))}}), "", "Adventure", {}},
      {"spectator hardcore",
       compound({{"GameType", NbtValue(I(3))}, {"hardcore", NbtValue(B(1))}}),
       "",
       "Hardcore",
       {}},
      {"unknown type", compound({{"GameType", NbtValue(I(7))}}), "", "Survival", {}},
      {"negative type", compound({{"GameType", NbtValue(I(-1))}}), "", "Survival", {}},
      {"short type", compound({{"GameType", NbtValue(S(1))}}), "", "Survival", {}},
      {"newer flag off, older on",
       compound({{"difficulty_settings", compound({{"hardcore", NbtValue(B(0))}})}, {"hardcore", NbtValue(B(1))}}),
       "",
       "Hardcore",
       {}},
      {"newer flag on",
       compound({{"difficulty_settings", compound({{"hardcore", NbtValue(I(2))}})}}),
       "",
       "Hardcore",
       {}},
      {"short flag", compound({{"hardcore", NbtValue(S(1))}, {"GameType", NbtValue(I(1))}}), "", "Creative", {}},
      {"played 0", compound({{"LastPlayed", NbtValue(L(0))}}), "", "Survival", {}},
      {"played negative", compound({{"LastPlayed", NbtValue(L(-5))}}), "", "Survival", {}},
      {"played after 9999", compound({{"LastPlayed", NbtValue(L(253'402'300'800'000))}}), "", "Survival", {}},
      {"played last ms of 9999", compound({{"LastPlayed", NbtValue(L(253'402'300'799'999))}}), "", "Survival",
       253'402'300'799'999},
      {"played 1 as int", compound({{"LastPlayed", NbtValue(I(1))}}), "", "Survival", 1},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto path = make_world(dir.path(), c.label, c.data);
    set_modified(path / "level.dat", 1'000'000);
    auto world = worlds::read_world_summary(path);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->folder_name, c.label);
    EXPECT_EQ(world->name, c.name.empty() ? std::string(c.label) : c.name);
    EXPECT_EQ(world->game_mode, c.mode);
    auto expected = c.last_played_ms ? Millis(std::chrono::milliseconds(*c.last_played_ms)) : Millis(1'000'000s);
    EXPECT_EQ(world->last_played, expected);
  }
}

TEST(WorldSummary, VersionModsAndIcon) {
  test::TempDir dir;
  auto mod = [](std::string_view id) { return compound({{"ModId", text(id)}}); };
  auto root = compound({
      {"Data", compound({{"Version", compound({{"Name", text("1.21.4")}})}})},
      {"fml", compound({{"LoadingModList",
                         nbt::List{mod("forge"), compound({}), mod(""), NbtValue(std::int32_t(1)), mod("jei")}}})},
      {"corvane", compound({{"ContentModList", nbt::List{mod("jei"), mod("corvane_extra")}}})},
  });
  // Stored plain, without gzip: read the same way.
  test::write_file(dir.path() / "W" / "level.dat", test::worlds::nbt_bytes(root));
  test::write_file(dir.path() / "W" / "icon.png", "png");
  auto world = worlds::read_world_summary(dir.path() / "W");
  ASSERT_TRUE(world);
  EXPECT_EQ(world->version_name, "1.21.4");
  EXPECT_EQ(world->mods, (std::vector<std::string>{"forge", "jei", "jei", "corvane_extra"}));
  EXPECT_EQ(world->icon_path, dir.path() / "W" / "icon.png");

  // An icon that is a folder, or a link, is none.
  make_world(dir.path(), "F", compound({}));
  fs::create_directories(dir.path() / "F" / "icon.png");
  EXPECT_EQ(worlds::read_world_summary(dir.path() / "F")->icon_path, std::nullopt);
  make_world(dir.path(), "L", compound({}));
  fs::create_symlink(dir.path() / "W" / "icon.png", dir.path() / "L" / "icon.png");
  EXPECT_EQ(worlds::read_world_summary(dir.path() / "L")->icon_path, std::nullopt);
  EXPECT_EQ(worlds::read_world_summary(dir.path() / "L")->version_name, std::nullopt);
}

TEST(WorldSummary, DamagedOrMissingLevelDat) {
  test::TempDir dir;
  EXPECT_FALSE(worlds::read_world_summary(dir.path() / "none"));
  test::write_file(dir.path() / "file", "x");
  EXPECT_FALSE(worlds::read_world_summary(dir.path() / "file"));
  fs::create_directories(dir.path() / "empty");
  EXPECT_FALSE(worlds::read_world_summary(dir.path() / "empty"));

  const std::string valid = test::worlds::gzip(test::worlds::nbt_bytes(
      compound({{"Data", compound({{"LevelName", text("Named")}, {"GameType", NbtValue(std::int32_t(1))}})}})));
  std::string oversized = valid;
  oversized.resize(33'554'433, '\0');  // trailing bytes after the gzip member would be ignored
  std::string at_cap = valid;
  at_cap.resize(33'554'432, '\0');
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"zero bytes", ""},
      {"garbage", "not nbt at all"},
      {"truncated gzip", valid.substr(0, valid.size() / 2)},
      {"over 32 MiB", oversized}};
  for (const auto& [label, bytes] : damaged) {
    SCOPED_TRACE(label);
    test::write_file(dir.path() / label / "level.dat", bytes);
    set_modified(dir.path() / label / "level.dat", 42);
    auto world = worlds::read_world_summary(dir.path() / label);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->name, label);
    EXPECT_EQ(world->game_mode, "Survival");
    EXPECT_EQ(world->last_played, Millis(42s));
    EXPECT_EQ(world->version_name, std::nullopt);
    EXPECT_TRUE(world->mods.empty());
  }
  test::write_file(dir.path() / "at cap" / "level.dat", at_cap);
  EXPECT_EQ(worlds::read_world_summary(dir.path() / "at cap")->name, "Named");
}

TEST(WorldSummary, SizeCountsFilesAndLinksButNeverALinksTarget) {
  test::TempDir dir;
  auto path = make_world(dir.path(), "W", compound({}));
  const auto level_size = fs::file_size(path / "level.dat");
  test::write_file(path / "region" / "r.0.0.mca", std::string(1000, 'r'));
  test::write_file(path / "a" / "b" / "c" / "deep", std::string(10, 'd'));
  test::write_file(dir.path() / "outside" / "big", std::string(100'000, 'o'));
  fs::create_directory_symlink(dir.path() / "outside", path / "junction");
  const auto link_size = (dir.path() / "outside").string().size();
  EXPECT_EQ(worlds::folder_size(path), level_size + 1000 + 10 + link_size);
  EXPECT_EQ(worlds::read_world_summary(path)->size, level_size + 1000 + 10 + link_size);
  EXPECT_EQ(worlds::folder_size(dir.path() / "missing"), 0u);
}

class WorldList : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path saves() const { return dir.path() / "saves"; }
};

TEST_F(WorldList, NewestFirstAndEqualTimesInListingOrder) {
  EXPECT_TRUE(worlds_page::list_worlds(dir.path()).empty());
  test::write_file(saves() / "stray.txt", "x");
  fs::create_directories(saves() / "no level");
  EXPECT_TRUE(worlds_page::list_worlds(dir.path()).empty());

  make_world(saves(), "old", test::worlds::level("Old", 1000));
  make_world(saves(), "new", test::worlds::level("New", 3000));
  make_world(saves(), "tie1", test::worlds::level("Tie 1", 2000));
  make_world(saves(), "tie2", test::worlds::level("Tie 2", 2000));
  std::vector<std::string> listing_ties;
  for (const auto& entry : fs::directory_iterator(saves()))
    if (entry.path().filename().string().starts_with("tie")) listing_ties.push_back(entry.path().filename().string());
  std::vector<std::string> folders;
  for (const auto& world : worlds_page::list_worlds(dir.path())) folders.push_back(world.folder_name);
  EXPECT_EQ(folders, (std::vector<std::string>{"new", listing_ties[0], listing_ties[1], "old"}));
}

TEST_F(WorldList, FindByFolderThenByDisplayName) {
  make_world(saves(), "first", test::worlds::level("Shared", 3000));  // newest: listed first
  make_world(saves(), "Shared", test::worlds::level("Other", 1000));  // its folder is the name asked for
  make_world(saves(), "island", test::worlds::level("My Island", 2000));
  EXPECT_EQ(worlds_page::find_world(dir.path(), "Shared")->folder_name, "Shared");
  EXPECT_EQ(worlds_page::find_world(dir.path(), "my island")->folder_name, "island");
  EXPECT_EQ(worlds_page::find_world(dir.path(), "SHARED")->folder_name, "first");
  auto missing = worlds_page::find_world(dir.path(), "ISLAND ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No world ISLAND  in " + saves().string());
}

// A PNG header with the given sides, padded to `size` bytes.
std::string png(std::uint32_t width, std::uint32_t height, std::size_t size = 64) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  bytes.resize(std::max<std::size_t>(size, bytes.size() + 9), '\0');
  return bytes;
}

TEST_F(WorldList, IconReadIsCappedAndNeverFollowsLinksOrOpensFifos) {
  struct Case {
    const char* label;
    std::string bytes;
    bool icon;
  };
  const std::vector<Case> cases = {
      {"game icon", png(64, 64), true},
      {"largest side", png(4096, 4096), true},
      {"too wide", png(4097, 1), false},
      {"empty side", png(0, 10), false},
      {"4 MiB", png(64, 64, 4'194'304), true},
      {"5 MB", png(64, 64, 5'000'000), false},
      {"text", "just some text, not a picture", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto path = make_world(saves(), c.label, compound({}));
    test::write_file(path / "icon.png", c.bytes);
    auto icon = worlds_page::read_world_icon(path);
    EXPECT_EQ(icon.has_value(), c.icon);
    if (icon) {
      EXPECT_EQ(*icon, c.bytes);
    }
  }
  auto link = make_world(saves(), "link", compound({}));
  fs::create_symlink(saves() / "game icon" / "icon.png", link / "icon.png");
  EXPECT_FALSE(worlds_page::read_world_icon(link));
  auto fifo = make_world(saves(), "fifo", compound({}));
  ASSERT_EQ(::mkfifo((fifo / "icon.png").c_str(), 0644), 0);
  EXPECT_FALSE(worlds_page::read_world_icon(fifo));
  EXPECT_FALSE(worlds_page::read_world_icon(saves() / "missing"));

  auto listed = worlds_page::list_worlds(dir.path());
  std::function<std::optional<std::size_t>(const std::string&, int)> sizes = [](const std::string& bytes,
                                                                                int fit) -> std::optional<std::size_t> {
    EXPECT_EQ(fit, 128);
    return bytes.size();
  };
  auto icons = worlds_page::world_icons<std::size_t>(listed, sizes);
  EXPECT_EQ(icons.size(), 3u);
  EXPECT_EQ(icons.at(saves() / "game icon"), 64u);
  EXPECT_FALSE(icons.contains(saves() / "text"));
  EXPECT_FALSE(icons.contains(saves() / "link"));
}

}  // namespace
}  // namespace corvane
