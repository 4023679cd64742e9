#include "launch/offline_developer.hpp"

#include <gtest/gtest.h>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::launch {
namespace {

TEST(OfflineDeveloper, FailureTextCutsTheReasonByCharacters) {
  const std::string head =
      "The game failed to start while checking support for offline developer play. Repeat your corvane-launcher "
      "developer-install command, rebuild this build\xE2\x80\x99s native mods with native-build, then try Play again. "
      "If it still fails, report this message on the Corvane Discord (linked in the launcher).\nDetails: ";
  EXPECT_EQ(offline_check_failed_text(std::string(500, 'r')), head + std::string(500, 'r'));
  EXPECT_EQ(offline_check_failed_text(std::string(501, 'r')), head + std::string(500, 'r') + "\xE2\x80\xA6");
  std::string wide;
  for (int i = 0; i < 501; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(offline_check_failed_text(wide), head + wide.substr(0, 1000) + "\xE2\x80\xA6");
}

TEST(OfflineDeveloper, ChildGetsNoSession) {
  test::ScopedEnv session("CORVANE_SESSION_FILE", "/tmp/session");
  test::ScopedEnv accounts("CORVANE_ACCOUNT_SESSIONS", "x");
  test::ScopedEnv exe("CORVANE_LAUNCHER_EXE", "/usr/bin/corvane-launcher");
  Command command{.program = "/usr/bin/env", .args = {"-0"}, .env = {{"CORVANE_GAME", "1"}}};
  make_offline_developer_command(command);
  EXPECT_EQ(command.args.back(), "--developer-single-player");
  command.args.pop_back();  // env(1) would take it for a program to run
  test::RunOptions options;
  for (const auto& change : command.env) options.env[change.name] = change.value;
  auto run = test::run_program(command.program, command.args, options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("CORVANE_GAME=1"), std::string::npos);
  for (const char* name : {"CORVANE_SESSION_FILE=", "CORVANE_ACCOUNT_SESSIONS=", "CORVANE_LAUNCHER_EXE="})
    EXPECT_EQ(run.out.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace corvane::launch
