// The command line as a process: streams, exit codes, No AI and completion scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

using test::run_launcher;
using test::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;

class Launcher : public test::HomeTest {
 protected:
  RunResult run(const std::vector<std::string>& args) { return run_launcher(args, {.env = home.environment()}); }
};

TEST_F(Launcher, HelpAndVersionGoToStandardOutputWithExitCode0) {
  for (const auto& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"}, std::vector<std::string>{"help"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    EXPECT_THAT(r.out, HasSubstr("Usage: corvane-launcher [OPTIONS] [COMMAND]"));
    EXPECT_THAT(r.out, HasSubstr("\n  completions "));
    EXPECT_THAT(r.out, Not(HasSubstr("mirror-catalog")));
    EXPECT_EQ(r.err, "");
  }
  auto v = run({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_EQ(v.out, "corvane-launcher 0.2.109-mirror.3\n");
  auto root = run({"--help"}).out;
  EXPECT_LT(root.find("\n  completions "), root.find("\n  versions "));
  EXPECT_LT(root.find("\n  no-ai "), root.find("\n  benchmark "));
}

// Output that cannot be written is a failure: a script must not take it for a success.
TEST_F(Launcher, StandardOutputThatCannotBeWrittenFailsWithExitCode1) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--help"}, {"--json", "settings"}, {"settings"}, {"completions", "bash"}}) {
    auto r = run_launcher(args, {.env = home.environment(), .stdout_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, 1) << args.back();
    EXPECT_THAT(r.err, HasSubstr("error: could not write to standard output")) << args.back();
  }
}

TEST_F(Launcher, RefusedLinesGoToStandardErrorWithExitCode2) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"bogus"}, "error: unrecognized subcommand 'bogus'"},
           {{"install"}, "error: the following required arguments were not provided:\n  <TAG>"},
           {{"prepare", "--minecraft", "X", "--download"}, "cannot be used with"},
           {{"completions", "cmd"}, "[possible values: bash, elvish, fish, powershell, zsh]"},
           {{"--json", "bogus"}, "unrecognized subcommand"},
       }) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_THAT(r.err, HasSubstr("For more information, try '--help'.\n"));
  }
}

TEST_F(Launcher, NoCommandLeavesTheStartToTheWindow) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out, HasSubstr("the window is not built yet"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Launcher, ACommandNotBuiltYetFailsWithExitCode1) {
  // The line parses (values beginning with "-" taken for --arg) and reaches the dispatcher.
  auto r = run({"play", "--arg", "--server-thread", "--arg", "-Dx=1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: `play` of a Corvane instance is not built yet.\n");
}

TEST_F(Launcher, NoAiHidesAndRefusesTheAiCommands) {
  auto before = run({"--help"});
  EXPECT_THAT(before.out, HasSubstr("\n  mcp "));
  EXPECT_THAT(before.out, HasSubstr("\n  agent-config "));

  test::write_file(home.game_home() / "corvane-extras.txt", "cosmeticsMine:1\r\n noAi : true \n");
  auto after = run({"--help"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_THAT(after.out, Not(HasSubstr("\n  mcp ")));
  EXPECT_THAT(after.out, Not(HasSubstr("agent-config")));
  EXPECT_THAT(after.out, HasSubstr("\n  no-ai "));
  for (const auto& args : {std::vector<std::string>{"mcp"}, std::vector<std::string>{"agent-config", "--test"}}) {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: AI features are off: turn off No AI in the launcher's settings\n");
  }
  // Still parsed: a bad line is a parse error, not the No AI refusal.
  EXPECT_EQ(run({"mcp", "extra"}).exit_code, 2);
}

TEST_F(Launcher, NoAiIsOffForOtherValuesAndKeys) {
  for (const char* text : {"noAi:True\n", "noai:true\n", "noAi:true:more\n", "noAi:false\n"}) {
    test::write_file(home.game_home() / "corvane-extras.txt", text);
    EXPECT_THAT(run({"--help"}).out, HasSubstr("\n  mcp ")) << text;
  }
}

}  // namespace
}  // namespace corvane::cli
