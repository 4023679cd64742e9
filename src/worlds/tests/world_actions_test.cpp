// Backup, copy and trash of a world: what each writes, what each leaves out, and that a
// world whose session.lock the game holds is never touched.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <chrono>
#include <filesystem>

#include "corvane/base/clock.hpp"
#include "corvane/test/temp_home.hpp"
#include "worlds/tests/world_fixture.hpp"
#include "worlds/worlds_page.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nbt::NbtValue;
using test::worlds::compound;
using test::worlds::LockHolder;
using test::worlds::make_world;
using test::worlds::text;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(FreeName, CleansTheBaseAndCountsPastTakenNames) {
  test::TempDir dir;
  struct Case {
    std::string base, suffix;
    std::uint32_t first;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Island", "", 1, "Island (1)"},
      {"Island", ".zip", 0, "Island.zip"},
      {"a/b:c.", "", 1, "a_b_c (1)"},
      {" . .. ", "", 1, "World (1)"},
      {"", ".zip", 0, "World.zip"},
      {"q\"*<>?\\|x", "", 0, "q_______x"},
      {"tab\there\x7f\u0085\u0099end", "", 0, "tab_here___end"},
      {" \u00a0Caf\u00e9 \u3000", "", 0, "Caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(worlds_page::free_name(dir.path(), c.base, c.suffix, c.first), c.expected);
  test::write_file(dir.path() / "Island (1)", "");
  fs::create_directories(dir.path() / "Island (2)");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "Island (3)");
  EXPECT_EQ(worlds_page::free_name(dir.path(), "Island", "", 1), "Island (4)");
  test::write_file(dir.path() / "Island.zip", "");
  EXPECT_EQ(worlds_page::free_name(dir.path(), "Island", ".zip", 0), "Island (1).zip");
}

class WorldActions : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TempDir trash;
  test::ScopedEnv trash_env{"CORVANE_LAUNCHER_TRASH", trash.path().string()};
  fs::path game() const { return dir.path(); }
  fs::path saves() const { return dir.path() / "saves"; }

  // Island with files at two depths, a session.lock at two depths and an empty folder.
  WorldSummary island() {
    auto path = make_world(saves(), "Island", test::worlds::level("Island", 1000));
    test::write_file(path / "session.lock", "lock");
    test::write_file(path / "region" / "r.0.0.mca", std::string(5000, 'r'));
    test::write_file(path / "region" / "session.lock", "lock");
    test::write_file(path / "data" / "raids.dat", "raids");
    test::write_file(path / "a.txt", "a");
    fs::create_directories(path / "empty");
    return *worlds::read_world_summary(path);
  }
};

TEST_F(WorldActions, BackupIsACompleteZipWithoutLocksLinksOrFifos) {
  auto world = island();
  test::write_file(dir.path() / "outside" / "secret.txt", "secret");
  fs::create_symlink(dir.path() / "outside" / "secret.txt", world.path / "link.txt");
  fs::create_directory_symlink(dir.path() / "outside", world.path / "linked folder");
  ASSERT_EQ(::mkfifo((world.path / "pipe").c_str(), 0644), 0);

  ManualClock clock(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(14) +
                    std::chrono::minutes(5) + std::chrono::seconds(9));
  ScopedClock scoped(clock);
  auto zip = worlds_page::backup_world(game(), world);
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_EQ(zip->parent_path(), game() / "backups");
  // The name is local time; the test's time zone is whatever the machine has.
  EXPECT_THAT(zip->filename().string(), ::testing::MatchesRegex("2025-0[23]-[0-9][0-9]_[0-9-]+_Island\\.zip"));
  const auto level_size = fs::file_size(world.path / "level.dat");
  // A folder's files by name, then its sub-folders last name first.
  EXPECT_EQ(test::worlds::python_zip_listing(*zip), fmt::format("Island/a.txt 1 8 1980-01-01 0 0 True\n"
                                                                "Island/level.dat {} 8 1980-01-01 0 0 True\n"
                                                                "Island/region/r.0.0.mca 5000 8 1980-01-01 0 0 True\n"
                                                                "Island/data/raids.dat 5 8 1980-01-01 0 0 True\n"
                                                                "ok\n",
                                                                level_size));

  // A second backup in the same second gets " (1)"; the first stays as it was.
  const std::string first = test::read_file(*zip);
  auto second = worlds_page::backup_world(game(), world);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->filename().string(), zip->stem().string() + " (1).zip");
  EXPECT_EQ(test::read_file(*zip), first);
  EXPECT_EQ(test::read_file(*second), first);
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(game() / "backups"), fs::directory_iterator()), 2);
}

TEST_F(WorldActions, BackupFailsWholeWhenAFolderCannotBeMade) {
  auto world = island();
  test::write_file(game() / "backups", "a file where the folder goes");
  auto zip = worlds_page::backup_world(game(), world);
  ASSERT_FALSE(zip);
  EXPECT_EQ(zip.error(), (game() / "backups").string() + ": Not a directory");
}

TEST_F(WorldActions, CopyTakesAFreshFolderAndRenamesTheLevel) {
  auto world = island();
  test::write_file(dir.path() / "outside" / "secret.txt", "secret");
  fs::create_symlink(dir.path() / "outside" / "secret.txt", world.path / "link.txt");
  ASSERT_EQ(::mkfifo((world.path / "pipe").c_str(), 0644), 0);
  // Someone's folder under the first free-looking name is never merged into.
  test::write_file(saves() / "Island (1)" / "mine.txt", "mine");
  const auto theirs = test::tree_snapshot(saves() / "Island (1)");

  auto copy = worlds_page::copy_world(world);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->folder_name, "Island (2)");
  EXPECT_EQ(copy->name, "Island (2)");
  EXPECT_EQ(copy->path, saves() / "Island (2)");
  EXPECT_EQ(test::tree_snapshot(saves() / "Island (1)"), theirs);
  auto tree = test::tree_snapshot(copy->path);
  std::vector<std::string> names;
  for (const auto& [name, kind] : tree) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "data", "data/raids.dat", "empty", "level.dat", "region",
                                             "region/r.0.0.mca"}));
  EXPECT_EQ(test::read_file(copy->path / "region" / "r.0.0.mca"), std::string(5000, 'r'));
  auto level = worlds_page::read_level_dat(copy->path / "level.dat");
  ASSERT_TRUE(level);
  EXPECT_EQ(*level->get("Data")->get("LevelName"), text("Island (2)"));
  EXPECT_EQ(*level->get("Data")->get("LastPlayed"), NbtValue(std::int64_t(1000)));
  // The source is as it was.
  EXPECT_EQ(*worlds_page::read_level_dat(world.path / "level.dat")->get("Data")->get("LevelName"), text("Island"));
}

TEST_F(WorldActions, CopyNamesAndDamagedLevels) {
  auto odd = make_world(saves(), "odd", test::worlds::level("a/b:c.", 1));
  auto copy = worlds_page::copy_world(*worlds::read_world_summary(odd));
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->folder_name, "a_b_c (1)");

  auto dots = make_world(saves(), "dots", test::worlds::level(". .", 1));
  copy = worlds_page::copy_world(*worlds::read_world_summary(dots));
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->folder_name, "World (1)");

  // A level.dat without Data, and a damaged one, stay as copied.
  test::write_file(saves() / "nodata" / "level.dat", test::worlds::gzip(test::worlds::nbt_bytes(compound({}))));
  test::write_file(saves() / "broken" / "level.dat", "broken");
  for (const char* name : {"nodata", "broken"}) {
    SCOPED_TRACE(name);
    const auto before = test::read_file(saves() / name / "level.dat");
    copy = worlds_page::copy_world(*worlds::read_world_summary(saves() / name));
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->folder_name, std::string(name) + " (1)");
    EXPECT_EQ(test::read_file(copy->path / "level.dat"), before);
  }
}

TEST_F(WorldActions, CopyNeedsAParentFolder) {
  WorldSummary rootless = island();
  rootless.path = "Island";
  const auto cwd = fs::current_path();
  fs::current_path(saves());
  auto copy = worlds_page::copy_world(rootless);
  fs::current_path(cwd);
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), "A world folder has a parent");
}

TEST_F(WorldActions, TrashMovesTheFolder) {
  auto world = island();
  ASSERT_TRUE(worlds_page::trash_world(world));
  EXPECT_FALSE(fs::exists(world.path));
  EXPECT_EQ(test::read_file(trash.path() / "Island" / "a.txt"), "a");

  auto again = island();
  test::ScopedEnv blocked("CORVANE_LAUNCHER_TRASH", (trash.path() / "Island" / "a.txt").string());
  auto failed = worlds_page::trash_world(again);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), StartsWith("Could not move Island to the trash: "));
  EXPECT_TRUE(fs::exists(again.path / "level.dat"));
}

class HeldWorld : public WorldActions, public ::testing::WithParamInterface<LockHolder::Kind> {};

TEST_P(HeldWorld, NoActionTouchesAWorldTheGameHasOpen) {
  auto world = island();
  LockHolder holder(GetParam(), world.path / "session.lock");
  ASSERT_TRUE(holder.held());
  const auto before = test::tree_snapshot(saves());
  const std::string busy = "lock acquisition failed because the operation would block";
  EXPECT_EQ(worlds_page::lock_world(world.path).error(), busy);
  EXPECT_EQ(worlds_page::backup_world(game(), world).error(), busy);
  EXPECT_EQ(worlds_page::copy_world(world).error(), busy);
  EXPECT_EQ(worlds_page::trash_world(world).error(), busy);
  EXPECT_EQ(test::tree_snapshot(saves()), before);
  EXPECT_FALSE(fs::exists(game() / "backups"));
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldWorld, ::testing::Values(LockHolder::Kind::java, LockHolder::Kind::flock),
                         [](const auto& info) { return test::worlds::kind_name(info.param); });

TEST_F(WorldActions, TheLockIsCreatedNeverThroughALinkAndReleasedAfterUse) {
  auto path = make_world(saves(), "fresh", compound({}));
  {
    auto lock = worlds_page::lock_world(path);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_TRUE(fs::is_regular_file(path / "session.lock"));
    // A second holder, even in this process, is refused while the first holds it.
    EXPECT_EQ(worlds_page::lock_world(path).error(), "lock acquisition failed because the operation would block");
  }
  EXPECT_TRUE(worlds_page::lock_world(path));

  auto linked = make_world(saves(), "linked", compound({}));
  fs::create_symlink(dir.path() / "elsewhere.lock", linked / "session.lock");
  auto refused = worlds_page::lock_world(linked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Too many levels of symbolic links");
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.lock"));
}

}  // namespace
}  // namespace corvane
