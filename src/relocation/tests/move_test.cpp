#include "relocation/move.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "corvane/platform/file_lock.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

extern char** environ;

namespace corvane::relocation {
namespace {

namespace fs = std::filesystem;
using data_location::Roots;
using testing::HasSubstr;

// A data home whose roots come from the location file, as a real install has them.
class Move : public test::HomeTest {
 protected:
  void SetUp() override {
    old_roots = {home.root() / "old" / "launcher", home.root() / "old" / "game", home.root() / "old" / "build"};
    fs::create_directories(old_roots.launcher);
    fs::create_directories(old_roots.game);
    fs::create_directories(old_roots.build);
    ASSERT_TRUE(data_location::write_location(home.location_file(), {.version = 1, .roots = old_roots}));
  }
  std::map<std::string, std::optional<std::string>> env() const {
    auto env = home.environment();
    env["CORVANE_LAUNCHER_HOME"] = std::nullopt;
    env["CORVANE_HOME"] = std::nullopt;
    return env;
  }
  test::RunResult move(const fs::path& destination) {
    return test::run_launcher({"--relocate-data", destination.string()}, {.env = env()});
  }
  Roots stored_roots() const {
    auto roots = data_location::read_location_unchecked(home.location_file());
    return roots && *roots ? **roots : Roots{};
  }
  void fill_roots() {
    test::write_file(old_roots.game / "saves" / "world" / "level.dat", std::string(300000, 'x'));
    test::write_file(old_roots.game / "options.txt", "fov:70\n");
    test::write_file(old_roots.game / ".corvane-cache" / "big", "cache");
    test::write_file(old_roots.build / "out" / "a.o", "object");
    fs::create_directories(old_roots.game / "empty");
  }
  fs::path destination() const { return home.root() / "new-place"; }
  Roots old_roots;
};

TEST_F(Move, CopiesVerifiesRewritesAndSwitchesLeavingTheOldDataAlone) {
  fill_roots();
  test::write_file(old_roots.launcher / "settings.json",
                   fmt::format(R"({{"minecraft_dir": "{0}/inst", "theme": "{0}", "nested": {{"list": ["{1}/x", "/elsewhere"]}}}})",
                               old_roots.game.string(), old_roots.build.string()));
  test::write_file(old_roots.launcher / "instances.json",
                   fmt::format(R"({{"instances": [{{"id": "a", "java": {{"home": "{}/java"}}}}, {{"id": "b"}}]}})",
                               old_roots.launcher.string()));
  test::write_file(old_roots.launcher / "accounts" / "extra.json",
                   fmt::format(R"({{"icon": "{}/icon.png"}})", old_roots.game.string()));
  const auto before = test::tree_snapshot(home.root() / "old");

  auto result = move(destination());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const fs::path D = destination();
  EXPECT_EQ(result.out, (D / "launcher").string() + "\n");
  EXPECT_EQ(test::tree_snapshot(home.root() / "old"), before);
  EXPECT_EQ(stored_roots(), (Roots{D / "launcher", D / "game", D / "build"}));

  auto copied_game = test::tree_snapshot(D / "game");
  auto old_game = test::tree_snapshot(old_roots.game);
  old_game.erase(".corvane-cache");
  old_game.erase(".corvane-cache/big");
  EXPECT_EQ(copied_game, old_game);  // caches stay behind
  EXPECT_EQ(test::tree_snapshot(D / "build"), test::tree_snapshot(old_roots.build));

  auto settings = json::OrderedJson::parse(test::read_file(D / "launcher" / "settings.json"));
  EXPECT_EQ(settings["minecraft_dir"], (D / "game" / "inst").string());
  EXPECT_EQ(settings["theme"], (D / "game").string());
  EXPECT_EQ(settings["nested"]["list"][0], (D / "build" / "x").string());
  EXPECT_EQ(settings["nested"]["list"][1], "/elsewhere");
  auto instances = json::OrderedJson::parse(test::read_file(D / "launcher" / "instances.json"));
  EXPECT_EQ(instances["instances"][0]["java"]["home"], (D / "launcher" / "java").string());
  EXPECT_EQ(instances["instances"][1], json::OrderedJson::parse(R"({"id": "b"})"));
  // A record the move does not know is named before the switch.
  EXPECT_THAT(result.err, HasSubstr((D / "launcher" / "accounts" / "extra.json").string()));
  EXPECT_THAT(result.err, HasSubstr("Committing data location"));
  EXPECT_FALSE(fs::exists(D / ".relocation-staging"));
}

TEST_F(Move, RefusalsBeforeCopyingChangeNothing) {
  test::write_file(home.root() / "full" / "keep.txt", "x");
  fs::create_directories(home.root() / "staged" / ".relocation-staging-old");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> extra_env;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no destination", {"--relocate-data"}, {}, "--relocate-data needs an empty destination folder"},
      {"home variable set",
       {"--relocate-data", destination().string()},
       {{"CORVANE_HOME", old_roots.game.string()}},
       "Unset CORVANE_LAUNCHER_HOME and CORVANE_HOME before moving data"},
      {"not empty",
       {"--relocate-data", (home.root() / "full").string()},
       {},
       fmt::format("Destination {} must be an empty folder", (home.root() / "full").string())},
      {"inside the game root",
       {"--relocate-data", (old_roots.game / "sub").string()},
       {},
       fmt::format("Destination {} overlaps existing data or its bootstrap {}", (old_roots.game / "sub").string(),
                   old_roots.game.string())},
      {"staging folder in its path",
       {"--relocate-data", (home.root() / "staged" / ".relocation-staging-old" / "d").string()},
       {},
       fmt::format("Destination {} has a .relocation-staging folder in its path",
                   (home.root() / "staged" / ".relocation-staging-old" / "d").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run_env = env();
    for (const auto& [k, v] : c.extra_env) run_env[k] = v;
    auto result = test::run_launcher(c.args, {.env = run_env});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr("Data was not relocated: " + c.error));
    EXPECT_EQ(stored_roots(), old_roots);
  }
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(Move, ALinkFailsTheMoveAndARetryIsAcceptedBesideTheLeftover) {
  fill_roots();
  fs::create_directory_symlink("/etc", old_roots.game / "escape");
  auto first = move(destination());
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_THAT(first.err, HasSubstr("Symbolic links and reparse points cannot be relocated: " +
                                   (old_roots.game / "escape").string() + ". Original data was kept."));
  EXPECT_EQ(stored_roots(), old_roots);
  EXPECT_TRUE(fs::is_symlink(old_roots.game / "escape"));

  fs::remove(old_roots.game / "escape");
  auto second = move(destination());
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_THAT(second.err, HasSubstr("as they were"));  // the first staging folder is named
  EXPECT_EQ(stored_roots().game, destination() / "game");
}

// A copy of the shell under another name, started with the given arguments.
class NamedProcess {
 public:
  NamedProcess(const fs::path& folder, const std::string& name, std::vector<std::string> args) {
    fs::create_directories(folder);
    program_ = folder / name;
    fs::copy_file("/bin/sh", program_, fs::copy_options::overwrite_existing);
    args.insert(args.begin(), {"-c", "echo up; while :; do sleep 1; done", name});
    process_.emplace(program_, args);
    process_->wait_for_line("up");
  }
  ~NamedProcess() { process_.reset(); }

 private:
  fs::path program_;
  std::optional<test::BackgroundProcess> process_;
};

TEST_F(Move, RunningGamesServersAndOtherLaunchersBlockTheMove) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // a root in the arguments ties the process to this data
    bool blocks;
  };
  const std::vector<Case> cases = {
      {"corvane-server", {"--dir", old_roots.game.string() + "/servers/a"}, true},
      {"corvane-server", {"--dir", "/somewhere/else"}, false},
      {"java", {"-Dx=" + old_roots.game.string()}, true},
      {"corvane-launcher", {old_roots.launcher.string()}, true},
      {"java", {"/somewhere/else"}, false},
      {"corvane-launcher", {"/somewhere/else"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.name, c.blocks));
    NamedProcess running(home.root() / "bin", c.name, c.args);
    const fs::path D = home.root() / fmt::format("dest-{}-{}-{}", c.name, c.blocks, c.args.size());
    auto result = move(D);
    if (c.blocks) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_THAT(result.err, HasSubstr(fmt::format("({} is running)", c.name)));
      EXPECT_EQ(stored_roots(), old_roots);
    } else {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      ASSERT_TRUE(data_location::write_location(home.location_file(), {.version = 1, .roots = old_roots}));
    }
  }
}

TEST_F(Move, ALauncherHoldingItsLockKeepsTheMoveOutAndAMoveKeepsCommandsOut) {
  {
    auto shared = platform::FileLock::try_acquire(home.location_file().parent_path() / "migration.lock",
                                                  platform::FileLock::Mode::shared);
    ASSERT_TRUE(shared && shared->held());
    auto result = move(destination());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr("Cannot lock"));
  }
  auto exclusive = platform::FileLock::try_acquire(home.location_file().parent_path() / "migration.lock",
                                                   platform::FileLock::Mode::exclusive);
  ASSERT_TRUE(exclusive && exclusive->held());
  auto command = test::run_launcher({"settings", "set", "language", "de"}, {.env = env()});
  EXPECT_EQ(command.exit_code, 1);
  EXPECT_THAT(command.err, HasSubstr("Cannot lock"));
  EXPECT_FALSE(fs::exists(old_roots.launcher / "settings.json"));
}

// Starts the move with its standard error on a pipe and kills it after `lines` lines.
void kill_move_after(const std::map<std::string, std::optional<std::string>>& env, const fs::path& destination,
                     int lines) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto name = entry.substr(0, entry.find('='));
    if (!env.contains(name)) env_text.push_back(entry);
  }
  for (const auto& [k, v] : env)
    if (v) env_text.push_back(k + "=" + *v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = test::launcher_path().string(), flag = "--relocate-data", dest = destination.string();
  char* argv[] = {program.data(), flag.data(), dest.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  int seen = 0;
  char c = 0;
  while (seen < lines && ::read(pipe_fds[0], &c, 1) == 1)
    if (c == '\n') ++seen;
  ::kill(pid, SIGKILL);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST_F(Move, AKillAtAnyPointLeavesTheOldRootsInUseAndARestartFinishes) {
  for (int i = 0; i < 40; ++i) test::write_file(old_roots.game / "mods" / fmt::format("m{}.jar", i), std::string(5000, 'a' + i % 26));
  fill_roots();
  const auto before = test::tree_snapshot(home.root() / "old");
  // Lines: two step texts, then one per file, then the commit line.
  for (int lines : {0, 1, 3, 20, 44, 46}) {
    SCOPED_TRACE(lines);
    fs::path D = home.root() / fmt::format("killed-{}", lines);
    kill_move_after(env(), D, lines);
    EXPECT_EQ(test::tree_snapshot(home.root() / "old"), before);
    auto roots = stored_roots();
    if (roots == old_roots) {
      // Killed between the renames and the switch: the copies block that folder, not a new one.
      auto empty = data_location::destination_is_empty(D);
      auto again = move(empty && *empty ? D : fs::path(D.string() + "-again"));
      if (!(empty && *empty)) D = fs::path(D.string() + "-again");
      ASSERT_EQ(again.exit_code, 0) << again.err;
    } else {
      EXPECT_EQ(roots.launcher, D / "launcher");  // the kill came after the switch
    }
    auto game = test::tree_snapshot(D / "game");
    auto old_game = test::tree_snapshot(old_roots.game);
    old_game.erase(".corvane-cache");
    old_game.erase(".corvane-cache/big");
    EXPECT_EQ(game, old_game);
    ASSERT_TRUE(data_location::write_location(home.location_file(), {.version = 1, .roots = old_roots}));
  }
}

TEST(RewritePathValue, TheDeepestRootWinsAndOnlyWholeComponentsMatch) {
  const Roots current{"/d/launcher", "/d/launcher/game", "/d/build"};
  const Roots final_roots{"/n/launcher", "/n/game", "/n/build"};
  struct Case {
    json::OrderedJson value;
    json::OrderedJson expected;
  };
  const std::vector<Case> cases = {
      {"/d/launcher/game/saves", "/n/game/saves"},
      {"/d/launcher/settings", "/n/launcher/settings"},
      {"/d/launcher", "/n/launcher"},
      {"/d/launcher2/x", "/d/launcher2/x"},
      {"relative/d/launcher", "relative/d/launcher"},
      {42, 42},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.value.dump());
    rewrite_path_value(c.value, current, final_roots);
    EXPECT_EQ(c.value, c.expected);
  }
}

TEST_F(Move, ServerRuntimeLinksAreMadeAgainAndForeignOnesRefused) {
  const fs::path R = old_roots.launcher / "server-runtime";
  fs::create_directories(R / "game-files" / "corvane-client");
  fs::create_directories(R / "releases" / "r1" / ".local");
  fs::create_directory_symlink(R / "game-files" / "corvane-client", R / "releases" / "r1" / ".local" / "corvane-client");
  fs::create_directory_symlink(R / "releases" / "r1", R / "current");
  auto result = move(destination());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const fs::path N = destination() / "launcher" / "server-runtime";
  EXPECT_EQ(fs::read_symlink(N / "current"), N / "releases" / "r1");
  EXPECT_EQ(fs::read_symlink(N / "releases" / "r1" / ".local" / "corvane-client"), N / "game-files" / "corvane-client");

  ASSERT_TRUE(data_location::write_location(home.location_file(), {.version = 1, .roots = old_roots}));
  fs::remove(R / "current");
  fs::create_directory_symlink("/tmp", R / "current");
  auto refused = move(home.root() / "second");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr((R / "current").string() + " is a link Corvane did not make"));
}

}  // namespace
}  // namespace corvane::relocation
