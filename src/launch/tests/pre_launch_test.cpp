#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "corvane/test/temp_home.hpp"
#include "launch/game_command.hpp"
#include "launch/kill_job.hpp"
#include "launch/pre_launch.hpp"

namespace corvane::launch::hook {

namespace fs = std::filesystem;

// Waits until the file holds a line: a guard against a hung hook, not a measurement.
int read_pid(const fs::path& file);
bool gone(int pid);

namespace {

Command shell(const std::string& text) { return Command{"/bin/sh", {"-c", text}, std::nullopt, {}}; }

// Alive and not a zombie waiting for its reaper.
bool alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) != "Z";
}

}  // namespace

int read_pid(const fs::path& file) {
  for (int i = 0; i < 6000; ++i) {
    std::ifstream in(file);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return std::stoi(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

bool gone(int pid) {
  for (int i = 0; i < 6000 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !alive(pid);
}

namespace {

TEST(PreLaunch, FailuresAreExplainedByTheLastLinesOfTheRightStream) {
  const std::atomic<bool> never{false};
  struct Case {
    std::string script;
    std::string error;
  };
  std::string tail;
  for (int i = 481; i <= 500; ++i) tail += "\nline " + std::to_string(i) + std::string(10, 'x');
  for (const auto& c : {
           // More than the ring holds: the cut first line is dropped, 20 lines stay.
           Case{"i=1; while [ $i -le 500 ]; do echo \"line ${i}xxxxxxxxxx\" >&2; i=$((i+1)); done; exit 3",
                "The pre-launch command failed (exit 3), so the game did not start:" + tail},
           Case{"echo out only; exit 1", "The pre-launch command failed (exit 1), so the game did not start:\nout only"},
           Case{"echo '  ' >&2; echo from out; exit 1",
                "The pre-launch command failed (exit 1), so the game did not start:\nfrom out"},
           Case{"exit 1", "The pre-launch command failed (exit 1), so the game did not start"},
           Case{"printf 'a\\r\\nb\\r\\n' >&2; kill -9 $$", "The pre-launch command failed (exit 137), so the game did "
                                                            "not start:\na\nb"},
       }) {
    auto ran = run_pre_launch(shell(c.script), never);
    ASSERT_FALSE(ran) << c.script;
    EXPECT_EQ(ran.error(), c.error) << c.script;
  }
  EXPECT_TRUE(run_pre_launch(shell("echo fine"), never));

  auto missing = run_pre_launch(Command{"/nonexistent/hook", {}, std::nullopt, {}}, never);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The pre-launch command didn't run: No such file or directory");
}

TEST(PreLaunch, ACancelBeforeTheStartRunsNothing) {
  test::TempDir dir;
  const std::atomic<bool> cancelled{true};
  auto ran = run_pre_launch(shell("touch '" + (dir.path() / "ran").string() + "'"), cancelled);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "The pre-launch command was stopped, so the game did not start.");
  EXPECT_FALSE(fs::exists(dir.path() / "ran"));
}

// What a finished hook started keeps running; a cancelled hook takes its children down, even
// one that holds the output pipes open.
TEST(PreLaunch, BackgroundProgramsSurviveSuccessAndDieWithACancel) {
  test::TempDir dir;
  const std::atomic<bool> never{false};
  const fs::path kept = dir.path() / "kept.pid";
  auto ran = run_pre_launch(shell("sleep 300 & echo $! > '" + kept.string() + "'; exit 0"), never);
  ASSERT_TRUE(ran) << ran.error();
  const int sleeper = read_pid(kept);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(alive(sleeper));
  ::kill(sleeper, SIGKILL);

  const fs::path cancelled_pid = dir.path() / "cancelled.pid";
  std::atomic<bool> cancel{false};
  int child = -1;
  std::thread canceller([&] {
    child = read_pid(cancelled_pid);
    cancel = true;
  });
  auto stopped = run_pre_launch(shell("sleep 300 & echo $! > '" + cancelled_pid.string() + "'; wait"), cancel);
  canceller.join();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "The pre-launch command was stopped, so the game did not start.");
  ASSERT_GT(child, 0);
  EXPECT_TRUE(gone(child));
}

TEST(OutputCaptureRing, KeepsTheLastBytes) {
  OutputCapture capture;
  capture.append(std::string(capture_bytes - 1, 'a') + "\n");
  EXPECT_FALSE(capture.dropped());
  EXPECT_EQ(capture.tail_lines(), std::string(capture_bytes - 1, 'a'));
  // The cut line is left out, whole lines after it stay.
  capture.append(std::string(capture_bytes, 'b') + "\nlast\n");
  EXPECT_TRUE(capture.dropped());
  EXPECT_EQ(capture.tail_lines(), "last");
}

}  // namespace
}  // namespace corvane::launch::hook

namespace corvane::launch {
namespace {

TEST(ShellWrapper, RefusesAShellOnlyWhenTheGameWordsHoldAServerOrWorld) {
  const std::vector<std::string> server{"java", "Main", "--server", "host"};
  const std::vector<std::string> quick{"java", "Main", "--quickPlayMultiplayer", "host"};
  const std::vector<std::string> plain{"java", "Main", "--demo"};
  struct Case {
    std::string wrapper;
    std::vector<std::string> words;
    bool refused;
  };
  for (const auto& c : {Case{"\"C:\\Windows\\System32\\CMD.EXE\" /c", server, true},
                        Case{"\"C:\\Windows\\System32\\CMD.EXE\" /c", plain, false},
                        Case{"pwsh -Command", quick, true}, Case{"/usr/bin/powershell. ", server, true},
                        Case{"run.bat", server, false}, Case{".exe", server, false}, Case{"", server, false},
                        Case{"strace -f", server, false}}) {
    Hooks hooks;
    hooks.wrapper = c.wrapper;
    EXPECT_EQ(check_shell_wrapper(hooks, c.words).has_value(), c.refused) << c.wrapper;
  }
}

TEST(ApplyHooks, WrapperWordsGoFirstAndTheHooksVariablesWin) {
  const std::atomic<bool> never{false};
  Command game{"/jdk/bin/java", {"-cp", "a b", "Main", "--server", "host; rm -rf /"}, "/game", {}};
  game.set_env("INST_NAME", "J");
  game.set_env("SHARED", "from the game");

  Hooks none;
  auto unchanged = apply_hooks(game, none, never);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, game);

  Hooks only_post;
  only_post.post_exit = "echo bye";
  auto rebuilt = apply_hooks(game, only_post, never);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->program, game.program);
  EXPECT_EQ(rebuilt->args, game.args);
  EXPECT_EQ(rebuilt->working_folder, game.working_folder);
  EXPECT_EQ(rebuilt->env_value("SHARED"), "from the game");

  Hooks hooks;
  hooks.wrapper = "\"/opt/my tool/run\" --fast";
  hooks.env = {{"SHARED", "from the hook"}};
  auto wrapped = apply_hooks(game, hooks, never);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->program, "/opt/my tool/run");
  // Each game word stays one argument: nothing re-reads "host; rm -rf /".
  EXPECT_EQ(wrapped->args, (std::vector<std::string>{"--fast", "/jdk/bin/java", "-cp", "a b", "Main", "--server",
                                                     "host; rm -rf /"}));
  EXPECT_EQ(wrapped->env_value("SHARED"), "from the hook");
  EXPECT_EQ(wrapped->env_value("INST_NAME"), "J");
}

// The pre-launch command sees the game's folder and variables, never the recorded command.
TEST(ApplyHooks, ThePreLaunchCommandRunsFirstInTheGamesFolder) {
  test::TempDir dir;
  const std::atomic<bool> never{false};
  Command game{"/jdk/bin/java", {"Main"}, dir.path(), {}};
  game.set_env("INST_NAME", "J");
  game.set_env("CORVANE_LAUNCHER_GAME_COMMAND", "[\"java\"]");
  Hooks hooks;
  hooks.pre_launch = "   echo \"$INST_NAME|$HOOK|${CORVANE_LAUNCHER_GAME_COMMAND-unset}|$(pwd)\" > seen   ";
  hooks.env = {{"HOOK", "yes"}};
  auto wrapped = apply_hooks(game, hooks, never);
  ASSERT_TRUE(wrapped) << wrapped.error();
  EXPECT_EQ(test::read_file(dir.path() / "seen"), "J|yes|unset|" + dir.path().string() + "\n");

  hooks.pre_launch = "exit 4";
  auto failed = apply_hooks(game, hooks, never);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The pre-launch command failed (exit 4), so the game did not start");

  hooks.pre_launch = "   ";
  EXPECT_TRUE(apply_hooks(game, hooks, never));
}

TEST(SafeFileName, ReplacesRefusedCharactersAndRefusesWhatStaysUnsafe) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  for (const auto& c : {Case{"a:b", "a-b"}, Case{"mod \"1\"?.jar", "mod -1--.jar"}, Case{"a/b.jar", std::nullopt},
                        Case{"a\\b.jar", std::nullopt}, Case{"CON.txt", std::nullopt}, Case{"com1", std::nullopt},
                        Case{"console.txt", "console.txt"}, Case{"name.", std::nullopt}, Case{"name ", std::nullopt},
                        Case{"..", std::nullopt}, Case{"", std::nullopt}, Case{"tab\tname", std::nullopt}}) {
    EXPECT_EQ(safe_file_name(c.text), c.name) << c.text;
  }
}

TEST(StripWhitespace, RemovesEveryWhiteSpaceCharacter) {
  EXPECT_EQ(strip_whitespace(" AB CD\t\u00a0EF\u3000\n"), "ABCDEF");
}

}  // namespace
}  // namespace corvane::launch

namespace corvane::launch {
namespace {

TEST(InviteServerArgs, JoinsTheCodeWithoutItsSpacesOrAddsNothing) {
  Command command{"/builds/v1/corvane-client", {"--demo"}, std::nullopt, {}};
  ASSERT_TRUE(invite_server_args(command, " abcd efgh "));
  EXPECT_EQ(command.args, (std::vector<std::string>{"--demo", "--server", "friend:abcdefgh"}));
  auto refused = invite_server_args(command, "ABCD-EFGU");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(command.args.size(), 3u);
}

// The watchdog ends the whole group of a cancelled step, grandchildren too.
TEST(Watchdog, KillsTheStepsGroupOnCancel) {
  test::TempDir dir;
  const auto pid_file = dir.path() / "grandchild.pid";
  auto started = spawn_process(Command{"/bin/sh", {"-c", "sleep 300 & echo $! > '" + pid_file.string() + "'; wait"},
                                       std::nullopt, {}},
                               SpawnOptions{.null_stdin = true, .pipe_output = false, .new_group = true});
  ASSERT_TRUE(started);
  const int grandchild = hook::read_pid(pid_file);
  ASSERT_GT(grandchild, 0);
  std::atomic<bool> done{false}, cancel{true};
  hook::kill_tree_when_cancelled(done, cancel, started->pid, std::chrono::milliseconds(1));
  EXPECT_EQ(wait_for_exit(started->pid), 128 + SIGKILL);
  EXPECT_TRUE(hook::gone(grandchild));

  // A finished step is left alone even when a cancel comes later.
  std::atomic<bool> finished{true};
  hook::kill_tree_when_cancelled(finished, cancel, ::getpid(), std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace corvane::launch
