// Completion scripts: each shell accepts its script, and the script completes the tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command_tree.hpp"
#include "cli/completions.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> visible_commands() {
  std::vector<std::string> names;
  for (const Command& c : root_command().subcommands)
    if (!c.hidden) names.push_back(c.name);
  return names;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find_first_of("\t:")));
  return out;
}

class Completions : public test::HomeTest {
 protected:
  // Writes the launcher's script for `shell` into a file and gives its path.
  std::filesystem::path script(const std::string& shell) {
    auto r = test::run_launcher({"completions", shell}, {.env = home.environment()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto path = dir.path() / ("completion." + shell);
    test::write_file(path, r.out);
    return path;
  }
  test::RunResult shell(const std::string& program, const std::vector<std::string>& args) {
    return test::run_program(program, args, {.env = home.environment()});
  }
  test::TempDir dir;
};

TEST_F(Completions, BashAcceptsItsScriptAndCompletesTheCommandTree) {
  auto path = script("bash");
  auto check = shell("/bin/bash", {"-n", path.string()});
  ASSERT_EQ(check.exit_code, 0) << check.err;
  auto complete = [&](const std::string& words, int cword) {
    auto r = shell("/bin/bash", {"-c", "source '" + path.string() + "'; COMP_WORDS=(" + words +
                                           "); COMP_CWORD=" + std::to_string(cword) +
                                           "; _corvane-launcher; printf '%s\\n' \"${COMPREPLY[@]}\""});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return lines(r.out);
  };
  auto root = complete("corvane-launcher ''", 1);
  for (const auto& name : visible_commands()) EXPECT_THAT(root, ::testing::Contains(name));
  EXPECT_THAT(root, Not(::testing::Contains("mirror-catalog")));
  EXPECT_THAT(complete("corvane-launcher acc", 1), ::testing::ElementsAre("account"));
  EXPECT_THAT(complete("corvane-launcher account s", 2),
              ::testing::ElementsAre("sign-in", "session", "sign-out", "select"));
  EXPECT_THAT(complete("corvane-launcher --json mods search --kind ''", 5),
              ::testing::ElementsAre("mod", "resource", "modpack", "shader", "datapack"));
  EXPECT_THAT(complete("corvane-launcher play --ar", 2), ::testing::ElementsAre("--arg"));
}

TEST_F(Completions, ZshAcceptsItsScriptAndCompletesTheCommandTree) {
  auto path = script("zsh");
  auto check = shell("/usr/bin/zsh", {"-n", path.string()});
  ASSERT_EQ(check.exit_code, 0) << check.err;
  // The completion system's own functions are replaced by ones that print what they are given.
  auto complete = [&](const std::string& words, int current) {
    auto r = shell("/usr/bin/zsh", {"-c",
                                    "compdef() { :; }; _describe() { local arr=${@[-1]}; print -l -- ${(P)arr}; }; "
                                    "_files() { :; }; _message() { :; }; source '" +
                                        path.string() + "'; words=(" + words + "); CURRENT=" + std::to_string(current) +
                                        "; _corvane-launcher"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return lines(r.out);
  };
  auto root = complete("corvane-launcher ''", 2);
  for (const auto& name : visible_commands()) EXPECT_THAT(root, ::testing::Contains(name));
  EXPECT_THAT(root, ::testing::Contains("--json"));
  EXPECT_THAT(complete("corvane-launcher completions ''", 3),
              ::testing::IsSupersetOf({"bash", "elvish", "fish", "powershell", "zsh"}));
  EXPECT_THAT(complete("corvane-launcher packs list --kind ''", 5), ::testing::ElementsAre("resource", "shader"));
}

TEST_F(Completions, FishAcceptsItsScriptAndCompletesTheCommandTree) {
  auto path = script("fish");
  auto check = shell("/usr/bin/fish", {"-n", path.string()});
  ASSERT_EQ(check.exit_code, 0) << check.err;
  auto complete = [&](const std::string& line) {
    auto r = shell("/usr/bin/fish", {"-c", "source '" + path.string() + "'; complete -C '" + line + "'"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return lines(r.out);
  };
  auto root = complete("corvane-launcher ");
  for (const auto& name : visible_commands()) EXPECT_THAT(root, ::testing::Contains(name));
  EXPECT_THAT(root, Not(::testing::Contains("mirror-catalog")));
  EXPECT_THAT(complete("corvane-launcher account s"),
              ::testing::UnorderedElementsAre("sign-in", "session", "sign-out", "select"));
  EXPECT_THAT(complete("corvane-launcher no-ai "), ::testing::UnorderedElementsAre("on", "off"));
  EXPECT_THAT(complete("corvane-launcher play --ar"), ::testing::ElementsAre("--arg"));
}

TEST_F(Completions, PowershellAndElvishNameEveryVisibleCommand) {
  std::string powershell = test::read_file(script("powershell"));
  std::string elvish = test::read_file(script("elvish"));
  for (const auto& command : visible_commands()) {
    EXPECT_NE(powershell.find("[CompletionResult]::new('" + command + "'"), std::string::npos) << command;
    EXPECT_NE(elvish.find("cand " + command + " "), std::string::npos) << command;
  }
  EXPECT_EQ(powershell.find("mirror-catalog"), std::string::npos);
  EXPECT_EQ(elvish.find("mirror-catalog"), std::string::npos);
}

TEST(CompletionQuoting, HelpTextsWithQuotesStayInsideTheirWords) {
  Command root("prog");
  root.sub(Command("it's").about_is("Don't \"break\" \\ this"));
  for (Shell s : {Shell::bash, Shell::zsh, Shell::fish, Shell::powershell, Shell::elvish}) {
    std::string text = completion_script(root, s, "prog");
    EXPECT_THAT(text, Not(HasSubstr("'Don't"))) << static_cast<int>(s);
  }
  EXPECT_THAT(completion_script(root, Shell::powershell, "prog"), HasSubstr("'Don''t \"break\" \\ this'"));
  EXPECT_THAT(completion_script(root, Shell::fish, "prog"), HasSubstr("'Don\\'t \"break\" \\\\ this'"));
}

}  // namespace
}  // namespace corvane::cli
