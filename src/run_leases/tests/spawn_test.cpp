#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "corvane/test/temp_home.hpp"
#include "launch/kill_job.hpp"
#include "run_leases/run_leases.hpp"
#include "run_leases/spawn.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const launch::SpawnOptions piped{.null_stdin = true, .pipe_output = true, .new_group = true};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class SpawnWithDiagnostics : public test::HomeTest {
 protected:
  fs::path logs() const { return home.launcher_home() / "logs"; }
  // The log named at the end of the error text.
  fs::path log_of(const std::string& error) const {
    const auto at = error.find("; diagnostic log: ");
    EXPECT_NE(at, std::string::npos) << error;
    return at == std::string::npos ? fs::path() : fs::path(error.substr(at + 18));
  }
};

TEST_F(SpawnWithDiagnostics, AMissingProgramIsLoggedWithItsValuesRedacted) {
  test::TempDir work;
  launch::Command command{"/nonexistent/java",
                          {"--demo", "--username", "Steve", "--width=854", "-Xmx4G", "-", "--accessToken", "tok-123"},
                          work.path(),
                          {}};
  command.env.push_back({"TMPDIR", std::nullopt});
  command.set_env("XDG_RUNTIME_DIR", "/nonexistent/run");
  auto started = spawn_with_diagnostics(command, piped);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, ENOENT);
  const fs::path log = log_of(started.error().text);
  EXPECT_EQ(started.error().text, "execute /nonexistent/java (working directory " + work.path().string() +
                                      "): No such file or directory; diagnostic log: " + log.string());
  EXPECT_EQ(log.parent_path(), logs());
  EXPECT_TRUE(log.filename().string().starts_with("launch-failure-" + std::to_string(::getpid()) + "-"));

  const auto lines = lines_of(test::read_file(log));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "program: \"/nonexistent/java\"");
  EXPECT_EQ(lines[1],
            "arguments (values redacted): [\"--demo\", \"--username\", \"<redacted>\", \"<redacted>\", "
            "\"<redacted>\", \"<redacted>\", \"--accessToken\", \"<redacted>\"]");
  EXPECT_EQ(lines[2], "cwd: Some(\"" + work.path().string() + "\")");
  EXPECT_EQ(lines[3], "error: execute /nonexistent/java (working directory " + work.path().string() +
                          "): No such file or directory");
  EXPECT_EQ(lines[4], "program: /nonexistent/java: stat failed: No such file or directory");
  EXPECT_TRUE(lines[5].starts_with("working directory: " + work.path().string() + ": exists=true is-dir=true "))
      << lines[5];
  // Outside the launcher home: no completion marker candidates.
  EXPECT_EQ(lines[6], "XDG_RUNTIME_DIR: Some(\"/nonexistent/run\")");
  EXPECT_EQ(lines[7], "XDG_RUNTIME_DIR: /nonexistent/run: stat failed: No such file or directory");
  EXPECT_EQ(lines[8], "TMPDIR: None");
  EXPECT_THAT(test::read_file(log), Not(HasSubstr("tok-123")));
  // The private entry is removed on the command itself.
  auto entry = command.env_change(game_command_entry);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(*entry);
}

TEST_F(SpawnWithDiagnostics, WorkingFolderFailures) {
  launch::Command missing{"/bin/true", {}, home.root() / "absent", {}};
  auto started = spawn_with_diagnostics(missing, piped);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().code, ENOENT);
  EXPECT_TRUE(started.error().text.starts_with("open working directory " + (home.root() / "absent").string() +
                                               ": No such file or directory; diagnostic log: "))
      << started.error().text;

  launch::Command empty{"/bin/true", {}, fs::path(), {}};
  auto not_tried = spawn_with_diagnostics(empty, piped);
  ASSERT_FALSE(not_tried);
  EXPECT_EQ(not_tried.error().text,
            "cannot make an empty path absolute; could not write launcher diagnostic log: cannot make an empty path "
            "absolute");
  ASSERT_EQ(std::distance(fs::directory_iterator(logs()), fs::directory_iterator()), 2);
}

TEST_F(SpawnWithDiagnostics, AProgramInsideTheLauncherHomeNamesItsMarkerCandidates) {
  const fs::path release = home.launcher_home() / "versions" / "v1";
  fs::create_directories(release);
  launch::Command command{release / "corvane-client", {}, release, {}};
  auto started = spawn_with_diagnostics(command, piped);
  ASSERT_FALSE(started);
  const auto lines = lines_of(test::read_file(log_of(started.error().text)));
  std::vector<std::string> candidates;
  for (const auto& line : lines)
    if (line.starts_with("completion marker candidate: ")) candidates.push_back(line.substr(0, line.find(".installed")));
  const std::string label = "completion marker candidate: ";
  EXPECT_EQ(candidates, (std::vector<std::string>{label + (release / "").string(),
                                                  label + (home.launcher_home() / "versions/").string(),
                                                  label + (home.launcher_home() / "").string()}));
}

TEST_F(SpawnWithDiagnostics, KeepsTheNewestTwentyLogs) {
  fs::create_directories(logs());
  for (int i = 0; i < 25; ++i) test::write_file(logs() / ("launch-failure-1-" + std::to_string(1000 + i) + ".log"), "");
  test::write_file(logs() / "other.log", "kept");
  launch::Command command{"/nonexistent/program", {}, std::nullopt, {}};
  ASSERT_FALSE(spawn_with_diagnostics(command, piped));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 21u);
  EXPECT_TRUE(fs::exists(logs() / "other.log"));
  EXPECT_FALSE(fs::exists(logs() / "launch-failure-1-1005.log"));
  EXPECT_TRUE(fs::exists(logs() / "launch-failure-1-1006.log"));
}

TEST_F(SpawnWithDiagnostics, AStartWritesNothingAndTheChildNeverSeesTheRecordedCommand) {
  launch::Command command{"/bin/sh", {"-c", "echo \"${CORVANE_LAUNCHER_GAME_COMMAND-unset}\""}, std::nullopt, {}};
  command.set_env("CORVANE_RUNTIME_SOURCE", "/builds/v1");
  record_game_command(command);
  auto started = spawn_with_diagnostics(command, piped);
  ASSERT_TRUE(started) << started.error().text;
  char buffer[64] = {};
  const auto n = ::read(started->out.get(), buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "unset\n");
  EXPECT_EQ(launch::wait_for_exit(started->pid), 0);
  EXPECT_FALSE(fs::exists(logs()));
}

TEST(RecordGameCommand, RoundTripsOnlyForARuntimeSource) {
  launch::Command plain{"/jdk/bin/java", {"-x"}, "/game", {}};
  const auto before = plain;
  record_game_command(plain);
  EXPECT_EQ(plain, before);

  launch::Command client{"/builds/v1/corvane-client", {"--session-file", "a b", "\xff"}, "/game", {}};
  client.set_env("CORVANE_RUNTIME_SOURCE", "/builds/v1");
  client.env.push_back({"GONE", std::nullopt});
  record_game_command(client);
  auto inner = inner_game_command(client);
  ASSERT_TRUE(inner);
  ASSERT_TRUE(*inner);
  EXPECT_EQ((*inner)->program, client.program);
  EXPECT_EQ((*inner)->args, (std::vector<std::string>{"--session-file", "a b", "\xEF\xBF\xBD"}));
  EXPECT_EQ((*inner)->working_folder, client.working_folder);
  EXPECT_EQ((*inner)->env, client.env);
}

TEST(RedactArgument, ShowsOnlyBareSwitches) {
  struct Case {
    std::string argument, shown;
  };
  for (const auto& c : {Case{"--demo", "--demo"}, Case{"--", "--"}, Case{"--width=854", "<redacted>"},
                        Case{"-Xmx4G", "<redacted>"}, Case{"-", "<redacted>"}, Case{"Steve", "<redacted>"},
                        Case{"", "<redacted>"}}) {
    EXPECT_EQ(redact_argument(c.argument), c.shown) << c.argument;
  }
}

TEST(ResolveServerDir, GivenFolderThenSettingsThenTheLauncherHome) {
  test::TempHome home;
  EXPECT_EQ(resolve_server_dir(fs::path("/srv/mc")), "/srv/mc");
  EXPECT_EQ(resolve_server_dir(std::nullopt), home.launcher_home() / "server");
}

}  // namespace
}  // namespace corvane::run_leases
