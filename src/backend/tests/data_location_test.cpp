#include "backend/data_location.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/paths.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::data_location {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::write_file;
using testing::HasSubstr;
using testing::StartsWith;

std::string location_json(const fs::path& launcher, const fs::path& game, const fs::path& build, int version = 1) {
  return fmt::format(R"({{"version": {}, "roots": {{"launcher": "{}", "game": "{}", "build": "{}"}}}})", version,
                     launcher.string(), game.string(), build.string());
}

// A data home without the home variables: roots come from the location file or defaults.
class DataLocation : public test::HomeTest {
 protected:
  DataLocation() : launcher_var_("CORVANE_LAUNCHER_HOME", std::nullopt), game_var_("CORVANE_HOME", std::nullopt) {
    reset_for_tests();
  }
  fs::path xdg() const { return home.root() / "xdg-data"; }
  fs::path file() const { return home.location_file(); }
  // Folders under the home for the location file to name.
  Roots make_roots(const std::string& base = "moved") {
    Roots roots{home.root() / base / "launcher", home.root() / base / "game", home.root() / base / "launcher" / "build"};
    fs::create_directories(roots.build);
    fs::create_directories(roots.game);
    return roots;
  }
  void write_location_file(const Roots& roots, int version = 1) {
    write_file(file(), location_json(roots.launcher, roots.game, roots.build, version));
  }

  ScopedEnv launcher_var_, game_var_;
};

TEST_F(DataLocation, DefaultsWithoutFileOrVariables) {
  ScopedEnv no_file("CORVANE_LAUNCHER_LOCATION_FILE", std::nullopt);
  reset_for_tests();
  EXPECT_EQ(launcher_home(), xdg() / "corvane-launcher");
  EXPECT_EQ(game_home(), xdg() / "corvane");
  EXPECT_EQ(location_file_path().value(), xdg() / "corvane-launcher-location" / "location.json");
  EXPECT_EQ(bootstrap(), std::nullopt);
  EXPECT_EQ(pending_problem(), std::nullopt);
  // The shared migration lock is held: an exclusive one cannot be had.
  auto exclusive = lock_migration(xdg() / "corvane-launcher-location" / "location.json", true);
  ASSERT_FALSE(exclusive);
  EXPECT_EQ(exclusive.error(), fmt::format("Cannot lock {}: lock acquisition failed because the operation would "
                                           "block; close other launchers and stop games/builds before retrying",
                                           (xdg() / "corvane-launcher-location" / "migration.lock").string()));
  // Another shared one can.
  EXPECT_TRUE(lock_migration(xdg() / "corvane-launcher-location" / "location.json", false));
}

TEST_F(DataLocation, RootsComeFromEnvironmentThenFileThenDefault) {
  Roots roots = make_roots();
  write_location_file(roots);
  reset_for_tests();
  EXPECT_EQ(launcher_home(), roots.launcher);
  EXPECT_EQ(game_home(), roots.game);
  EXPECT_EQ(backend::toolchain_safe_root(), roots.build);
  {
    // One variable set: it wins for its root, the other still comes from the file; the
    // file's build root is then not used.
    ScopedEnv launcher("CORVANE_LAUNCHER_HOME", "relative/home");
    EXPECT_EQ(launcher_home(), "relative/home");
    EXPECT_EQ(game_home(), roots.game);
  }
  {
    ScopedEnv launcher("CORVANE_LAUNCHER_HOME", (home.root() / "env-launcher").string());
    EXPECT_EQ(backend::toolchain_safe_root(), home.root() / "env-launcher");
  }
  {
    ScopedEnv empty("CORVANE_LAUNCHER_HOME", "");
    EXPECT_EQ(launcher_home(), roots.launcher);
  }
}

TEST_F(DataLocation, BothVariablesBypassTheFile) {
  write_file(file(), "not json");
  ScopedEnv launcher("CORVANE_LAUNCHER_HOME", (home.root() / "l").string());
  ScopedEnv game("CORVANE_HOME", (home.root() / "g").string());
  reset_for_tests();
  EXPECT_EQ(bootstrap(), std::nullopt);
  EXPECT_EQ(resolved_roots().value(), std::nullopt);
  // No lock is held: a data move could take it exclusively.
  EXPECT_TRUE(lock_migration(file(), true));
}

TEST_F(DataLocation, RelativeHomeVariablesBecomeAbsoluteAtStart) {
  ScopedEnv launcher("CORVANE_LAUNCHER_HOME", "rel/launcher");
  ScopedEnv game("CORVANE_HOME", "/abs/game");
  absolutize_home_variables();
  EXPECT_EQ(launcher_home(), fs::current_path() / "rel/launcher");
  EXPECT_EQ(game_home(), "/abs/game");
}

TEST_F(DataLocation, LocationFileRefusals) {
  Roots roots = make_roots();
  fs::create_directories(home.root() / "spaced dir");
  write_file(home.root() / "plain-file", "");
  fs::create_directory_symlink(roots.game, home.root() / "game-link");
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // the start of the error
  };
  std::string f = file().string();
  std::vector<Case> cases = {
      {"not JSON", "{", "Invalid " + f + ": "},
      {"extra key", R"({"version": 1, "roots": {"launcher": "/a", "game": "/b", "build": "/a"}, "x": 1})",
       "Invalid " + f + ": unknown field `x`"},
      {"missing key", R"({"version": 1})", "Invalid " + f + ": missing field `roots`"},
      {"missing root", R"({"version": 1, "roots": {"launcher": "/a", "game": "/b"}})",
       "Invalid " + f + ": roots: missing field `build`"},
      {"wrong type", R"({"version": "1", "roots": {}})", "Invalid " + f + ": version: invalid type"},
      {"another version", location_json(roots.launcher, roots.game, roots.build, 2),
       "Unsupported data location version 2 in " + f},
      {"relative root", location_json("rel", roots.game, roots.build), "Use an absolute path without '..': rel"},
      {"root with ..", location_json(roots.launcher / ".." / "x", roots.game, roots.build),
       "Use an absolute path without '..'"},
      {"game inside launcher", location_json(roots.launcher, roots.launcher / "game", roots.build),
       "Source data roots overlap; only a build folder inside/equal to launcher is supported"},
      {"build inside game", location_json(roots.launcher, roots.game, roots.game / "b"), "Source data roots overlap"},
      {"root is a file", location_json(home.root() / "plain-file", roots.game, roots.build),
       "Data root must be a folder: " + (home.root() / "plain-file").string()},
      {"root is a link", location_json(roots.launcher, home.root() / "game-link", roots.build),
       "Symbolic links and reparse points cannot be relocated: " + (home.root() / "game-link").string()},
      {"build with a space", location_json(roots.launcher, roots.game, home.root() / "spaced dir"),
       "Windows build tools cannot use the build folder \"" + (home.root() / "spaced dir").string() + "\""},
      {"missing folder", location_json(roots.launcher, home.root() / "gone", roots.build),
       "Data folder " + (home.root() / "gone").string() + " is missing; reconnect its drive or restore location.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.text);
    auto read = read_location(file());
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), StartsWith(c.expected));
  }
  // Build equal to launcher is accepted.
  write_file(file(), location_json(roots.launcher, roots.game, roots.launcher));
  EXPECT_EQ(read_location(file()).value()->build, roots.launcher);
  // No file: no location.
  fs::remove(file());
  EXPECT_EQ(read_location(file()).value(), std::nullopt);
}

TEST_F(DataLocation, BrokenFileFallsBackToDefaultsWithAProblem) {
  Roots roots = make_roots();
  write_location_file(roots, 2);
  reset_for_tests();
  auto problem = bootstrap();
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, "Cannot open the data folder: Unsupported data location version 2 in " + file().string());
  EXPECT_EQ(pending_problem(), problem);
  EXPECT_EQ(launcher_home(), xdg() / "corvane-launcher");
  EXPECT_EQ(game_home(), xdg() / "corvane");
  // The lock is still taken beside the broken file.
  EXPECT_FALSE(lock_migration(file(), true));

  // Retry after the user fixed the file: the new roots are used at once.
  write_location_file(roots);
  EXPECT_TRUE(retry_location());
  EXPECT_EQ(pending_problem(), std::nullopt);
  EXPECT_EQ(launcher_home(), roots.launcher);
}

TEST_F(DataLocation, TheFileIsReadOncePerProcessUntilRetry) {
  Roots first = make_roots("first");
  Roots second = make_roots("second");
  write_location_file(first);
  reset_for_tests();
  EXPECT_EQ(launcher_home(), first.launcher);
  write_location_file(second);
  EXPECT_EQ(launcher_home(), first.launcher);
  ASSERT_TRUE(retry_location());
  EXPECT_EQ(launcher_home(), second.launcher);
}

TEST_F(DataLocation, WrittenLocationFileFormat) {
  Roots roots{"/data/launcher", "/data/game \"quoted\"", "/data/launcher/build"};
  ASSERT_TRUE(write_location(file(), Location{1, roots}));
  EXPECT_EQ(test::read_file(file()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"roots\": {\n"
            "    \"launcher\": \"/data/launcher\",\n"
            "    \"game\": \"/data/game \\\"quoted\\\"\",\n"
            "    \"build\": \"/data/launcher/build\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(read_location_unchecked(file()).value(), roots);
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(DataLocation, RelativeLocationFileIsAProblem) {
  ScopedEnv place("CORVANE_LAUNCHER_LOCATION_FILE", "relative/location.json");
  auto problem = bootstrap();
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem,
            "Cannot open the data folder: Use an absolute path without '..': relative/location.json\n"
            "Use an absolute path without '..': relative/location.json");
  EXPECT_EQ(launcher_home(), xdg() / "corvane-launcher");
}

TEST_F(DataLocation, ForgetLocationMovesTheFileAside) {
  Roots roots = make_roots();
  write_location_file(roots);
  write_file(file().parent_path() / "location.json.old", "older");
  reset_for_tests();
  ASSERT_TRUE(forget_location());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(test::read_file(file().parent_path() / "location.json.old"),
            location_json(roots.launcher, roots.game, roots.build));
  EXPECT_EQ(launcher_home(), xdg() / "corvane-launcher");
  // Twice: nothing to move, still fine.
  EXPECT_TRUE(forget_location());
}

TEST_F(DataLocation, LocationFileInAFolderNotYetMade) {
  ScopedEnv place("CORVANE_LAUNCHER_LOCATION_FILE", (home.root() / "new" / "deeper" / "location.json").string());
  EXPECT_EQ(location_file_path().value(), home.root() / "new" / "deeper" / "location.json");
  auto lock = lock_migration(location_file_path().value(), false);
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_TRUE(fs::exists(home.root() / "new" / "deeper" / "migration.lock"));
}

TEST_F(DataLocation, LinkedLauncherFolderIsAdopted) {
  fs::create_directories(home.root() / "real-launcher");
  fs::create_directories(xdg());
  fs::create_directory_symlink(home.root() / "real-launcher", xdg() / "corvane-launcher");
  EXPECT_EQ(launcher_link_target(), fs::canonical(home.root() / "real-launcher"));
  // The running launcher holds its own shared lock; adoption still works, and the shared
  // lock is held again afterwards.
  ASSERT_EQ(bootstrap(), std::nullopt);
  auto adopted = adopt_link_target();
  ASSERT_TRUE(adopted) << adopted.error();
  auto written = read_location(file()).value().value();
  EXPECT_EQ(written.launcher, fs::canonical(home.root() / "real-launcher"));
  EXPECT_EQ(written.build, written.launcher);
  EXPECT_EQ(written.game, fs::weakly_canonical(xdg() / "corvane"));
  EXPECT_FALSE(lock_migration(file(), true));
  // The running process keeps its roots; a retry takes the new file.
  ASSERT_TRUE(retry_location());
  EXPECT_EQ(launcher_home(), written.launcher);

  fs::remove(xdg() / "corvane-launcher");
  fs::create_directories(xdg() / "corvane-launcher");
  ASSERT_TRUE(forget_location());
  auto refused = adopt_link_target();
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), StartsWith("The launcher data folder is not a link: "));
  ScopedEnv set("CORVANE_HOME", "/x");
  EXPECT_EQ(adopt_link_target().error(), "Data folders are set by CORVANE_LAUNCHER_HOME or CORVANE_HOME");
  EXPECT_EQ(launcher_link_target(), std::nullopt);
}

TEST(DataLocationPaths, Normalising) {
  test::TempDir dir;
  auto base = fs::canonical(dir.path());
  fs::create_directories(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  EXPECT_EQ(normalize_path(base / "link" / "not" / "yet").value(), base / "real" / "not" / "yet");
  EXPECT_EQ(normalize_path("relative").error(), "Use an absolute path without '..': relative");
  EXPECT_EQ(normalize_path(base / ".." / "x").error(), fmt::format("Use an absolute path without '..': {}", (base / ".." / "x").string()));
  // A link above the last component is followed; a link as the last one is refused.
  EXPECT_EQ(normalize_relocatable(base / "link" / "data").value(), base / "real" / "data");
  EXPECT_EQ(normalize_relocatable(base / "link").error(),
            "Symbolic links and reparse points cannot be relocated: " + (base / "link").string());
  EXPECT_EQ(backend::strip_verbatim_prefix("\\\\?\\C:\\Data"), fs::path("C:\\Data"));
  EXPECT_EQ(backend::strip_verbatim_prefix("\\\\?\\UNC\\server\\share"), fs::path("\\\\?\\UNC\\server\\share"));
}

TEST(DataLocationPaths, WithinIsExactAndByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool within;
  };
  for (const auto& c : std::vector<Case>{{"/a/b", "/a/b", true},
                                         {"/a/b/c", "/a/b", true},
                                         {"/a/b/", "/a/b", true},
                                         {"/a/bc", "/a/b", false},
                                         {"/a", "/a/b", false},
                                         {"/A/b", "/a/b", false}}) {
    SCOPED_TRACE(fmt::format("{} in {}", c.a, c.b));
    EXPECT_EQ(path_within(c.a, c.b), c.within);
  }
  EXPECT_TRUE(paths_overlap("/a", "/a/b"));
  EXPECT_FALSE(paths_overlap("/a/b", "/a/c"));
}

TEST(DataLocationPaths, BuildPathTests) {
  EXPECT_TRUE(check_build_path("/data/corvane_build-1"));
  EXPECT_TRUE(backend::is_plain_ascii_path("/data/with\ttab"));
  EXPECT_FALSE(check_build_path("/data/with\ttab"));
  EXPECT_FALSE(check_build_path("/data/with space"));
  EXPECT_FALSE(backend::is_plain_ascii_path("/data/dé"));
  EXPECT_FALSE(backend::is_plain_ascii_path(std::string("/data/\xff")));
}

TEST_F(DataLocation, BuildRootForALauncherRootWithASpace) {
  ScopedEnv launcher("CORVANE_LAUNCHER_HOME", (home.root() / "My Games" / "launcher").string());
  auto first = backend::toolchain_safe_root();
  EXPECT_EQ(first.parent_path(), xdg());
  EXPECT_THAT(first.filename().string(), testing::MatchesRegex("corvane-launcher-[0-9a-f]{8}"));
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(backend::toolchain_safe_root(), first);
}

TEST_F(DataLocation, MoveBuildFolderAndLocks) {
  Roots current = make_roots("current");
  fs::path destination = home.root() / "dest with space" / "data";
  fs::create_directories(destination);
  auto build = windows_build_folder(current, destination, file());
  ASSERT_TRUE(build) << build.error();
  EXPECT_EQ(build->filename(), "build");
  EXPECT_EQ(build->parent_path().parent_path(), fs::canonical(home.root()));
  EXPECT_THAT(build->parent_path().filename().string(), testing::MatchesRegex("corvane-build-[A-Za-z0-9]{6}"));

  // The relocation lock keeps two moves apart.
  auto first = lock_relocation(destination);
  ASSERT_TRUE(first);
  auto second = lock_relocation(destination);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Another move is using " + destination.string());
  release_lock(*first);
  EXPECT_TRUE(lock_relocation(destination));
}

TEST(DataLocationNotice, LeftoverStagingFolders) {
  test::TempDir dir;
  EXPECT_EQ(leftover_staging_notice(dir.path(), std::nullopt), std::nullopt);
  fs::create_directories(dir.path() / ".relocation-staging-2");
  fs::create_directories(dir.path() / ".relocation-staging-1");
  fs::create_directories(dir.path() / "other");
  EXPECT_EQ(leftover_staging_notice(dir.path(), dir.path() / ".relocation-staging-2"),
            fmt::format("Corvane left these folders in {} as they were: {}", dir.path().string(),
                        (dir.path() / ".relocation-staging-1").string()));
  EXPECT_THAT(*leftover_staging_notice(dir.path(), std::nullopt), HasSubstr("-1, "));
}

TEST(DataLocationDestination, EmptyMeansOnlyMoveLeftovers) {
  struct Case {
    const char* name;
    void (*fill)(const fs::path& dir);
    bool expected;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, true},
      {"lock and staging folders",
       [](const fs::path& d) {
         write_file(d / ".relocation.lock", "");
         fs::create_directories(d / ".relocation-staging-abc123" / "launcher");
         fs::create_directories(d / ".relocation-staging");
       },
       true},
      {"another file", [](const fs::path& d) { write_file(d / "notes.txt", "x"); }, false},
      {"another folder", [](const fs::path& d) { fs::create_directories(d / "launcher"); }, false},
      {"names compare exactly", [](const fs::path& d) { write_file(d / ".Relocation.lock", ""); }, false},
      {"lock as a folder", [](const fs::path& d) { fs::create_directories(d / ".relocation.lock"); }, false},
      {"staging name on a file", [](const fs::path& d) { write_file(d / ".relocation-staging-x", ""); }, false},
      {"staging name on a link",
       [](const fs::path& d) {
         fs::create_directories(d.parent_path() / "elsewhere");
         fs::create_directory_symlink(d.parent_path() / "elsewhere", d / ".relocation-staging-x");
       },
       false},
      {"lock as a link",
       [](const fs::path& d) {
         write_file(d.parent_path() / "lock-target", "");
         fs::create_symlink(d.parent_path() / "lock-target", d / ".relocation.lock");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::path destination = dir.path() / "destination";
    fs::create_directories(destination);
    c.fill(destination);
    auto empty = destination_is_empty(destination);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, c.expected);
  }

  test::TempDir dir;
  EXPECT_EQ(destination_is_empty(dir.path() / "not yet made"), true);
  write_file(dir.path() / "a file", "x");
  EXPECT_EQ(destination_is_empty(dir.path() / "a file"), false);
}

TEST(DataLocationDestination, UnreadableFolderIsAnError) {
  test::TempDir dir;
  fs::path loop = dir.path() / "loop";
  fs::create_directory_symlink(loop, loop);
  auto empty = destination_is_empty(loop);
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.error(), StartsWith(loop.string() + ": "));
}

}  // namespace
}  // namespace corvane::data_location
