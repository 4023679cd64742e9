// The `worlds` and `screenshots` commands, run as the program itself.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/world_commands.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "worlds/tests/world_fixture.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nbt::NbtValue;
using test::worlds::compound;
using test::worlds::LockHolder;
using test::worlds::make_world;
using test::worlds::text;
using ::testing::HasSubstr;

class WorldCommands : public test::HomeTest {
 protected:
  test::TempDir trash;
  fs::path game() const { return home.game_home(); }
  fs::path saves() const { return game() / "saves"; }
  test::RunOptions options() const {
    test::RunOptions o;
    o.env = home.environment();
    o.env["CORVANE_LAUNCHER_TRASH"] = trash.path().string();
    return o;
  }
  test::RunResult run(const std::vector<std::string>& args) const { return test::run_launcher(args, options()); }

  static std::uint64_t tree_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) total += fs::file_size(entry.path());
    return total;
  }
  static void set_modified(const fs::path& file, std::int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
};

TEST_F(WorldCommands, ListWithoutWorlds) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"worlds"}, {"worlds", "list"}}) {
    auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "No worlds in " + saves().string() + "\n");
  }
  auto json = run({"worlds", "list", "--json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, "[]\n");
}

TEST_F(WorldCommands, ListFollowsTheLevelData) {
  using I = std::int32_t;
  using L = std::int64_t;
  make_world(saves(), "Hard",
             compound({{"GameType", NbtValue(I(0))},
                       {"hardcore", NbtValue(std::int8_t(1))},
                       {"LastPlayed", NbtValue(L(3000))},
                       {"LevelName", text("Hard Times")}}));
  make_world(saves(), "Spaced", test::worlds::level("  Spaced Out  ", 2000));
  auto zero = make_world(saves(), "Zero", compound({{"LastPlayed", NbtValue(L(0))}}));
  set_modified(zero / "level.dat", 1'000'000'000);
  auto blank = make_world(saves(), "Blank",
                          compound({{"LevelName", text("   ")},
                                    {"LastPlayed", NbtValue(L(1000))},
                                    {"Version", compound({{"Name", text("1.21.4")}})}}));
  test::write_file(blank / "icon.png", "icon");
  test::write_file(blank / "filler", std::string(1'234'567 - tree_bytes(blank), 'f'));

  auto r = run({"worlds", "list", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto list = nlohmann::ordered_json::parse(r.out);
  auto world = [&](const char* folder, const char* name, const char* mode, nlohmann::ordered_json version,
                   std::int64_t ms, nlohmann::ordered_json icon) {
    nlohmann::ordered_json o;
    o["folder"] = folder;
    o["name"] = name;
    o["mode"] = mode;
    o["version"] = version;
    o["last_played_ms"] = ms;
    o["size"] = tree_bytes(saves() / folder);
    o["path"] = (saves() / folder).string();
    o["icon"] = icon;
    return o;
  };
  nlohmann::ordered_json expected = nlohmann::ordered_json::array(
      {world("Zero", "Zero", "Survival", nullptr, 1'000'000'000'000, nullptr),
       world("Hard", "Hard Times", "Hardcore", nullptr, 3000, nullptr),
       world("Spaced", "  Spaced Out  ", "Survival", nullptr, 2000, nullptr),
       world("Blank", "Blank", "Survival", "1.21.4", 1000, (blank / "icon.png").string())});
  EXPECT_EQ(list.dump(2), expected.dump(2));

  auto t = run({"worlds", "list"});
  ASSERT_EQ(t.exit_code, 0) << t.err;
  EXPECT_THAT(t.out, HasSubstr("Hard Times (Hard)\n    Hardcore, unknown version, 0.0 MB\n"));
  EXPECT_THAT(t.out, HasSubstr("Blank (Blank)\n    Survival, 1.21.4, 1.2 MB\n"));
}

TEST_F(WorldCommands, BackupCopyAndDelete) {
  make_world(saves(), "island", test::worlds::level("My Island", 1000));
  test::write_file(saves() / "island" / "region" / "r.0.0.mca", "region");

  // Two backups at once give two complete files.
  auto first = run({"worlds", "backup", "MY ISLAND"});
  auto second = run({"worlds", "backup", "island", "--json"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  ASSERT_TRUE(first.out.ends_with(".zip\n"));
  const fs::path first_zip = first.out.substr(0, first.out.size() - 1);
  const fs::path second_zip = nlohmann::json::parse(second.out)["backup"].get<std::string>();
  EXPECT_NE(first_zip, second_zip);
  for (const auto& zip : {first_zip, second_zip}) {
    EXPECT_EQ(zip.parent_path(), game() / "backups");
    EXPECT_THAT(test::worlds::python_zip_listing(zip), HasSubstr("island/region/r.0.0.mca 6 8"));
    EXPECT_THAT(test::worlds::python_zip_listing(zip), HasSubstr("\nok\n"));
  }

  auto copy = run({"worlds", "copy", "island"});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
  EXPECT_EQ(copy.out, "Copied to My Island (1) (My Island (1))\n");
  auto copy_json = run({"worlds", "copy", "island", "--json"});
  ASSERT_EQ(copy_json.exit_code, 0) << copy_json.err;
  auto record = nlohmann::ordered_json::parse(copy_json.out);
  EXPECT_EQ(record["folder"], "My Island (2)");
  EXPECT_EQ(record["path"], (saves() / "My Island (2)").string());

  auto gone = run({"worlds", "delete", "My Island (1)", "--json"});
  ASSERT_EQ(gone.exit_code, 0) << gone.err;
  EXPECT_EQ(gone.out, "My Island (1) is in the trash.\n");
  EXPECT_TRUE(fs::exists(trash.path() / "My Island (1)" / "region" / "r.0.0.mca"));
  EXPECT_FALSE(fs::exists(saves() / "My Island (1)"));

  // Without the variable, the user's freedesktop trash.
  auto o = options();
  o.env["CORVANE_LAUNCHER_TRASH"] = std::nullopt;
  auto freedesktop = test::run_launcher({"worlds", "delete", "My Island (2)"}, o);
  ASSERT_EQ(freedesktop.exit_code, 0) << freedesktop.err;
  EXPECT_TRUE(fs::exists(home.root() / "xdg-data" / "Trash" / "files" / "My Island (2)" / "level.dat"));
  EXPECT_TRUE(fs::exists(home.root() / "xdg-data" / "Trash" / "info" / "My Island (2).trashinfo"));
}

TEST_F(WorldCommands, Refusals) {
  make_world(saves(), "island", test::worlds::level("My Island", 1000));
  const std::string no_world = "error: No world Island in " + saves().string() + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"worlds", "backup", "Island"}, no_world},  // a folder name must match exactly
      {{"worlds", "copy", "Island"}, no_world},
      {{"worlds", "delete", "Island"}, no_world},
      {{"worlds", "list", "--instance", "nope"},
       "error: No instance nope: corvane-launcher instance list shows them\n"},
      {{"worlds", "backup", "island", "--instance", " other "},
       "error: No instance other: corvane-launcher instance list shows them\n"},
      {{"screenshots", "delete", "x", "--instance", "nope"},
       "error: No instance nope: corvane-launcher instance list shows them\n"},
  };
  const auto before = test::tree_snapshot(game());
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(test::tree_snapshot(game()), before);
  for (const char* instance : {"Corvane", "corvane", "CORVANE"}) {
    auto r = run({"worlds", "list", "--instance", instance});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

class HeldWorldCommands : public WorldCommands, public ::testing::WithParamInterface<LockHolder::Kind> {};

TEST_P(HeldWorldCommands, AWorldTheGameHasOpenIsLeftAlone) {
  auto path = make_world(saves(), "island", test::worlds::level("My Island", 1000));
  test::write_file(path / "region" / "r.0.0.mca", "region");
  fs::create_directories(game() / "backups");
  test::write_file(game() / "backups" / "older.zip", "older");
  LockHolder holder(GetParam(), path / "session.lock");
  ASSERT_TRUE(holder.held());
  const auto saves_before = test::tree_snapshot(saves());
  const auto backups_before = test::tree_snapshot(game() / "backups");
  for (const char* action : {"backup", "copy", "delete"}) {
    auto r = run({"worlds", action, "island"});
    EXPECT_EQ(r.exit_code, 1) << action;
    EXPECT_EQ(r.err, "error: lock acquisition failed because the operation would block\n") << action;
  }
  EXPECT_EQ(test::tree_snapshot(saves()), saves_before);
  EXPECT_EQ(test::tree_snapshot(game() / "backups"), backups_before);
  EXPECT_TRUE(fs::is_empty(trash.path()));
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldWorldCommands, ::testing::Values(LockHolder::Kind::java, LockHolder::Kind::flock),
                         [](const auto& info) { return test::worlds::kind_name(info.param); });

TEST_F(WorldCommands, LinksAndFifosAreLeftOutWithoutHanging) {
  auto path = make_world(saves(), "island", test::worlds::level("Island", 1000));
  test::write_file(home.root() / "outside" / "secret.txt", "secret");
  fs::create_symlink(home.root() / "outside" / "secret.txt", path / "secret.txt");
  fs::create_directory_symlink(home.root() / "outside", path / "outside");
  ASSERT_EQ(::mkfifo((path / "pipe").c_str(), 0644), 0);
  test::write_file(path / "data" / "kept.dat", "kept");

  auto backup = run({"worlds", "backup", "island"});
  ASSERT_EQ(backup.exit_code, 0) << backup.err;
  auto listing = test::worlds::python_zip_listing(backup.out.substr(0, backup.out.size() - 1));
  EXPECT_THAT(listing, HasSubstr("island/data/kept.dat 4 "));
  EXPECT_THAT(listing, ::testing::Not(HasSubstr("secret")));
  EXPECT_THAT(listing, ::testing::Not(HasSubstr("pipe")));
  EXPECT_THAT(listing, ::testing::Not(HasSubstr("outside")));

  auto copy = run({"worlds", "copy", "island"});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
  std::vector<std::string> names;
  for (const auto& [name, kind] : test::tree_snapshot(saves() / "Island (1)")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"data", "data/kept.dat", "level.dat"}));
}

// Run as another user (the tests run as root, whom file modes do not stop), so that a file
// of the world cannot be read half-way through.
TEST_F(WorldCommands, AFailedBackupOrCopyLeavesNothingOfItsOwn) {
  auto path = make_world(saves(), "island", test::worlds::level("Island", 1000));
  test::write_file(path / "a.txt", "a");
  test::write_file(path / "session.lock", "");
  test::write_file(path / "region" / "z-secret", "secret");
  test::write_file(saves() / "Island (1)" / "mine.txt", "mine");
  fs::create_directories(game() / "backups");
  for (const auto& entry : fs::recursive_directory_iterator(home.root()))
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(home.root(), fs::perms::all, fs::perm_options::add);
  fs::permissions(path / "region" / "z-secret", fs::perms::none);
  const auto before = test::tree_snapshot(game());

  for (const char* action : {"backup", "copy"}) {
    auto r = test::run_program("/usr/bin/setpriv",
                               {"--reuid=65534", "--regid=65534", "--clear-groups", test::launcher_path().string(),
                                "worlds", action, "island"},
                               options());
    EXPECT_EQ(r.exit_code, 1) << action;
    EXPECT_EQ(r.err, fmt::format("error: Could not {} Island: region/z-secret: Permission denied\n",
                                 std::string(action) == "copy" ? "copy" : "back up"));
  }
  EXPECT_EQ(test::tree_snapshot(game()), before);
}

TEST_F(WorldCommands, AKilledBackupLeavesNoFileUnderAFinishedName) {
  auto path = make_world(saves(), "island", test::worlds::level("Island", 1000));
  // Sparse: large to read and compress, cheap on disk.
  test::write_file(path / "region" / "big.mca", "");
  fs::resize_file(path / "region" / "big.mca", std::uint64_t(8) << 30);
  auto env = options().env;
  test::BackgroundProcess backup(test::launcher_path(), {"worlds", "backup", "island"}, env);

  // Wait until the backup has written part of its file, then kill it.
  auto partly_written = [&] {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", backup.pid()), ec)) {
      auto target = fs::read_symlink(fd.path(), ec);
      struct stat st;
      if (!ec && target.string().find("/backups/") != std::string::npos && ::stat(fd.path().c_str(), &st) == 0 &&
          st.st_size > 0)
        return true;
    }
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 60'000 && !seen; ++i) {
    seen = partly_written();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(seen) << "the backup never started writing";
  EXPECT_EQ(backup.kill_and_wait(SIGKILL), 128 + SIGKILL);
  for (const auto& entry : fs::directory_iterator(game() / "backups"))
    EXPECT_FALSE(entry.path().extension() == ".zip") << entry.path();
}

TEST_F(WorldCommands, FindWorldsGivesFolderNamesOrTheFirstMiss) {
  make_world(saves(), "a", test::worlds::level("Alpha", 1));
  make_world(saves(), "b", test::worlds::level("Beta", 2));
  const std::vector<std::string> both = {"ALPHA", "b"};
  EXPECT_EQ(find_worlds(game(), both), (std::vector<std::string>{"a", "b"}));
  const std::vector<std::string> missing = {"a", "gamma", "delta"};
  EXPECT_EQ(find_worlds(game(), missing).error(), "No world gamma in " + saves().string());
}

class ScreenshotCommands : public WorldCommands {
 protected:
  void shot(const std::string& name, std::int64_t seconds) {
    test::write_file(game() / "screenshots" / name, "picture");
    set_modified(game() / "screenshots" / name, seconds);
  }
};

TEST_F(ScreenshotCommands, ListAndDelete) {
  auto none = run({"screenshots"});
  ASSERT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out, "No screenshots in " + (game() / "screenshots").string() + "\n");
  EXPECT_EQ(run({"screenshots", "list", "--json"}).out, "[]\n");

  shot("2024-05-01_12.00.00.png", 1000);
  shot("b.png", 2000);
  shot("a.png", 2000);
  auto json = run({"screenshots", "list", "--json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  auto expected = nlohmann::ordered_json::array();
  for (auto [name, ms] : {std::pair{"b.png", 2'000'000}, std::pair{"a.png", 2'000'000},
                          std::pair{"2024-05-01_12.00.00.png", 1'000'000}}) {
    nlohmann::ordered_json o;
    o["name"] = name;
    o["path"] = (game() / "screenshots" / name).string();
    o["taken_ms"] = ms;
    o["size"] = 7;
    expected.push_back(o);
  }
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out).dump(), expected.dump());
  auto text_list = run({"screenshots", "list"});
  EXPECT_EQ(text_list.out, (game() / "screenshots" / "b.png").string() + "\n" +
                               (game() / "screenshots" / "a.png").string() + "\n" +
                               (game() / "screenshots" / "2024-05-01_12.00.00.png").string() + "\n");

  for (const char* name : {"2024-05-01_12.00.00", "b.png"}) {
    auto r = run({"screenshots", "delete", name, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::EndsWith(".png is in the trash.\n"));
  }
  EXPECT_TRUE(fs::exists(trash.path() / "2024-05-01_12.00.00.png"));
  EXPECT_TRUE(fs::exists(trash.path() / "b.png"));
  auto missing = run({"screenshots", "delete", "b"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: No screenshot b in " + (game() / "screenshots").string() + "\n");
}

}  // namespace
}  // namespace corvane::cli
