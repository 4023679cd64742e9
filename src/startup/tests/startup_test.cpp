#include "startup/startup.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <thread>
#include <sstream>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "backend/self_update.hpp"
#include "relocation/relocation.hpp"
#include "backend/data_location.hpp"
#include "windows_registration/windows_registration.hpp"

namespace corvane::startup {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs the built launcher on a fresh data home whose roots come from the location file's
// folder (no home variables), with the road's trace in a file.
class Road : public test::HomeTest {
 protected:
  fs::path trace_file() const { return home.root() / "trace.txt"; }
  std::map<std::string, std::optional<std::string>> env() const {
    auto env = home.environment();
    env["CORVANE_LAUNCHER_HOME"] = std::nullopt;
    env["CORVANE_HOME"] = std::nullopt;
    env["CORVANE_TEST_STARTUP_TRACE"] = trace_file().string();
    for (const char* name : {"CORVANE_LAUNCHER_MIN_RESTARTED", "CORVANE_LAUNCHER_SETUP", "CORVANE_NATIVE_REGISTRY_RUSTC_PLAN",
                             "CORVANE_INTERNALS_CHECK_MOD", "CORVANE_LAUNCHER_UPDATE_TARGET"})
      env[name] = std::nullopt;
    return env;
  }
  std::vector<std::string> trace() const {
    return fs::exists(trace_file()) ? lines_of(test::read_file(trace_file())) : std::vector<std::string>{};
  }
  fs::path default_launcher_root() const { return home.root() / "xdg-data" / "corvane-launcher"; }
};

TEST_F(Road, WindowStartPassesEveryStepInOrder) {
  auto run_env = env();
  run_env["CORVANE_LAUNCHER_MIN_RESTARTED"] = "";  // any value, also empty, counts
  auto result = test::run_launcher({}, {.env = run_env});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("the window is not built yet"));
  EXPECT_THAT(result.out, HasSubstr("Usage: corvane-launcher"));
  EXPECT_THAT(trace(), ElementsAre("restart marker: restarted=true marker=gone", "compiler wrappers", "console",
                                   "quiet mode", "data move",
                                   "data roots: launcher=" + default_launcher_root().string() + " problem=none",
                                   "start instant", "program path", "update hand-off", "update leftovers",
                                   "settings: proxy=none", "window kind: main", "command line",
                                   "window: migration lock held", "automatic clean-up in 60 s"));
}

struct EarlyMode {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> extra_env;
  std::optional<int> exit_code;  // none: the command line's own answer
  std::string last_step;
  std::string err = "is not built yet.\n";
};

const std::vector<EarlyMode>& early_modes() {
  static const std::vector<EarlyMode> cases = {
      {"rustc adapter", {}, {{"CORVANE_NATIVE_REGISTRY_RUSTC_PLAN", "plan.json"}}, 1, "compiler wrappers"},
      {"internals check", {"--version"}, {{"CORVANE_INTERNALS_CHECK_MOD", "mod"}}, 1, "compiler wrappers"},
      {"quiet uninstall", {"uninstall", "--keep", "--quiet"}, {}, 1, "quiet mode",
       "Corvane Launcher is not installed for this account."},
      {"quiet setup from the installer", {"setup", "--quiet"}, {{"CORVANE_LAUNCHER_SETUP", "1"}}, 0, "quiet mode"},
      {"data move", {"--relocate-data"}, {}, 1, "data move", "--relocate-data needs an empty destination folder"},
      {"data move with its window", {"--relocate-data", "/nowhere", "--restart"}, {}, 1, "data move"},
      {"update hand-off", {"apply-update"}, {}, 1, "update hand-off"},
      {"uninstall window", {"uninstall"}, {}, 1, "window: migration lock held"},
      {"setup window", {}, {{"CORVANE_LAUNCHER_SETUP", "1"}}, 1, "window: migration lock held"},
      {"command line", {"--version"}, {}, 0, "end: migration lock held"},
      // Not the installer ("01"), so "setup" goes to the command line, where it is no command: a parse error.
      {"setup from the ordinary program", {"setup", "--quiet"}, {{"CORVANE_LAUNCHER_SETUP", "01"}}, 2,
       "end: migration lock held"},
  };
  return cases;
}

// One test per mode, so that their program starts run side by side.
class EarlyModes : public Road, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EarlyModes, EndTheRoadWhereTheyRun) {
  const EarlyMode& c = early_modes().at(GetParam());
  auto run_env = env();
  for (const auto& [k, v] : c.extra_env) run_env[k] = v;
  auto result = test::run_launcher(c.args, {.env = run_env});
  if (c.exit_code) {
    EXPECT_EQ(result.exit_code, *c.exit_code) << result.err;
  }
  auto steps = trace();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), c.last_step);
  if (c.exit_code == 1) {
    EXPECT_THAT(result.err, HasSubstr(c.err));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EarlyModes, ::testing::Range<std::size_t>(0, early_modes().size()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string_view(early_modes().at(info.param).name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

TEST_F(Road, ProxyIsTakenFromTheSettings) {
  test::write_file(default_launcher_root() / "settings.json", R"({"proxy": "http://127.0.0.1:3128", "glass": "x"})");
  auto result = test::run_launcher({}, {.env = env()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(trace(), testing::Contains("settings: proxy=set"));
}

TEST_F(Road, RelativeLauncherHomeIsTakenFromTheWorkingFolder) {
  auto run_env = env();
  run_env["CORVANE_LAUNCHER_HOME"] = "rel/home";
  auto result = test::run_launcher({}, {.env = run_env, .working_folder = home.root()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(trace(), testing::Contains(StartsWith("data roots: launcher=" + (home.root() / "rel/home").string() + " ")));
}

TEST_F(Road, TwoLaunchersRunAtOnceAndReleaseTheLockAtExit) {
  auto run_env = env();
  run_env["CORVANE_TEST_STARTUP_TRACE"] = std::nullopt;
  auto start = [&] { return test::run_launcher({}, {.env = run_env}); };
  auto first = std::async(std::launch::async, start);
  auto second = std::async(std::launch::async, start);
  EXPECT_EQ(first.get().exit_code, 0);
  EXPECT_EQ(second.get().exit_code, 0);
  // No launcher runs any more: a data move can have the lock.
  EXPECT_TRUE(data_location::lock_migration(home.location_file(), true));
}

TEST_F(Road, ALauncherStartedDuringADataMoveStillRuns) {
  auto move_lock = data_location::lock_migration(home.location_file(), true);
  ASSERT_TRUE(move_lock) << move_lock.error();
  auto result = test::run_launcher({}, {.env = env()});
  EXPECT_EQ(result.exit_code, 0);
  std::string lock_file = (home.location_file().parent_path() / "migration.lock").string();
  EXPECT_THAT(trace(), testing::Contains("data roots: launcher=" + default_launcher_root().string() +
                                         " problem=Cannot lock " + lock_file +
                                         ": lock acquisition failed because the operation would block; close other "
                                         "launchers and stop games/builds before retrying"));
}

TEST(SetupMode, FromTheArguments) {
  using windows_registration::SetupMode;
  struct Case {
    std::vector<std::string> args;
    bool installer;
    SetupMode mode;
  };
  for (const auto& c : std::vector<Case>{{{}, true, SetupMode::setup_window},
                                         {{}, false, SetupMode::none},
                                         {{"setup", "--quiet"}, true, SetupMode::quiet_setup},
                                         {{"setup", "--dir", "/x", "--quiet"}, true, SetupMode::quiet_setup},
                                         {{"setup"}, true, SetupMode::none},
                                         {{"setup", "--quiet"}, false, SetupMode::none},
                                         {{"uninstall", "--quiet"}, false, SetupMode::quiet_uninstall},
                                         {{"uninstall"}, true, SetupMode::uninstall_window},
                                         {{"--quiet", "uninstall"}, false, SetupMode::none},
                                         {{"list"}, true, SetupMode::none}}) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(windows_registration::setup_mode(c.args, c.installer), c.mode);
  }
  EXPECT_EQ(windows_registration::window_kind(SetupMode::quiet_setup), windows_registration::WindowKind::main);
  EXPECT_EQ(windows_registration::window_kind(SetupMode::uninstall_window), windows_registration::WindowKind::uninstall);
}

TEST(SetupMode, InstallerProgram) {
  test::ScopedEnv unset("CORVANE_LAUNCHER_SETUP", std::nullopt);
  EXPECT_TRUE(windows_registration::is_setup_program("/d/Corvane-Launcher-SETUP-0.2.exe"));
  EXPECT_TRUE(windows_registration::is_setup_program("/d/corvane-launcher-setup"));
  EXPECT_FALSE(windows_registration::is_setup_program("/d/corvane-launcher-setu.exe"));
  EXPECT_FALSE(windows_registration::is_setup_program("/d/corvane-launcher"));
  // A name that is not UTF-8 never counts, whatever it begins with.
  EXPECT_FALSE(windows_registration::is_setup_program("/d/corvane-launcher-setup-\xff.exe"));
  EXPECT_FALSE(windows_registration::is_setup_program("/d/corvane-launcher-setup\xc0\xaf"));
  for (const char* value : {"yes", "01", "1 ", ""}) {
    test::ScopedEnv set("CORVANE_LAUNCHER_SETUP", value);
    EXPECT_FALSE(windows_registration::is_setup_program("/d/corvane-launcher")) << value;
  }
  test::ScopedEnv one("CORVANE_LAUNCHER_SETUP", "1");
  EXPECT_TRUE(windows_registration::is_setup_program("/d/corvane-launcher"));
}

TEST(Relocation, RequestFromTheArguments) {
  using relocation::RelocateRequest;
  EXPECT_EQ(relocation::relocate_request({"list"}), std::nullopt);
  EXPECT_EQ(relocation::relocate_request({"--relocate-data"}), (RelocateRequest{std::nullopt, false}));
  EXPECT_EQ(relocation::relocate_request({"--relocate-data", "/d", "--restart", "more"}),
            (RelocateRequest{fs::path("/d"), true}));
  EXPECT_EQ(relocation::relocate_request({"--relocate-data", "--restart"}), (RelocateRequest{fs::path("--restart"), false}));
}

TEST(Relocation, FinishWithoutRestart) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".relocation-staging-1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(relocation::finish_move({dir.path(), false}, std::unexpected(std::string("disk full"))), 1);
  EXPECT_EQ(relocation::finish_move({std::nullopt, false}, std::string("old roots")), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines_of(err), ElementsAre("Data was not relocated: disk full",
                                         fmt::format("Corvane left these folders in {} as they were: {}",
                                                     dir.path().string(), (dir.path() / ".relocation-staging-1").string())));
}

// The reopened launcher is the program path; here a script in its place records the
// environment it was started with.
TEST(Relocation, FinishWithRestartReopensWithTheOutcome) {
  test::TempDir dir;
  auto script = dir.path() / "reopened.sh";
  auto record = dir.path() / "env.txt";
  test::write_file(script, fmt::format("#!/bin/sh\nenv > '{0}.part' && mv '{0}.part' '{0}'\n", record.string()));
  fs::permissions(script, fs::perms::owner_all);
  test::ScopedEnv target("CORVANE_LAUNCHER_UPDATE_TARGET", script.string());
  if (backend::program_path() != script) GTEST_SKIP() << "the program path was fixed by an earlier test";
  auto reopened_env = [&] {
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto lines = lines_of(test::read_file(record));
    fs::remove(record);
    std::map<std::string, std::string> env;
    for (const auto& line : lines)
      if (auto eq = line.find('='); eq != std::string::npos && line.starts_with("CORVANE_RELOCATION_"))
        env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
  };

  test::ScopedEnv stale("CORVANE_RELOCATION_ERROR", "an earlier failure");
  fs::create_directories(dir.path() / "dest" / ".relocation-staging-1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(relocation::finish_move({dir.path() / "dest", true}, std::string("/old/launcher")), 0);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(reopened_env(), (std::map<std::string, std::string>{
                                {"CORVANE_RELOCATION_BACKUP", "/old/launcher"},
                                {"CORVANE_RELOCATION_KEPT", fmt::format("Corvane left these folders in {} as they were: {}",
                                                                        (dir.path() / "dest").string(),
                                                                        (dir.path() / "dest" / ".relocation-staging-1").string())},
                            }));

  test::ScopedEnv stale_backup("CORVANE_RELOCATION_BACKUP", "old");
  testing::internal::CaptureStderr();
  EXPECT_EQ(relocation::finish_move({std::nullopt, true}, std::unexpected(std::string("disk full"))), 1);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(reopened_env(), (std::map<std::string, std::string>{{"CORVANE_RELOCATION_ERROR", "disk full"}}));
}

TEST(Relocation, MovedNotice) {
  test::ScopedEnv none("CORVANE_RELOCATION_BACKUP", std::nullopt), kept_none("CORVANE_RELOCATION_KEPT", std::nullopt);
  EXPECT_EQ(relocation::moved_notice(), std::nullopt);
  test::ScopedEnv backup("CORVANE_RELOCATION_BACKUP", "/old/a\n/old/b");
  EXPECT_EQ(relocation::moved_notice(), "Data moved. Old folders still use disk space: /old/a\n/old/b. Verify your worlds and "
                                        "instances before removing them yourself.");
  test::ScopedEnv kept("CORVANE_RELOCATION_KEPT", "Corvane left these folders in /d as they were: /d/.relocation-staging-1");
  EXPECT_THAT(*relocation::moved_notice(), testing::EndsWith("yourself. Corvane left these folders in /d as they were: "
                                                              "/d/.relocation-staging-1."));
}

}  // namespace
}  // namespace corvane::startup
