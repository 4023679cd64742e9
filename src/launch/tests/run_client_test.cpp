#include "launch/run_client.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "backend/versions.hpp"
#include "corvane/test/temp_home.hpp"
#include "launch/offline_developer.hpp"

namespace corvane::launch {
namespace {

namespace fs = std::filesystem;

constexpr const char* cannot_enforce =
    "This game cannot enforce offline developer single-player. Rebuild and reinstall the developer game and its "
    "native mods.";

TEST(LaunchApiAnswer, ReadsTheOptionList) {
  struct Case {
    const char* answer;
    bool enforces;
  };
  const Case cases[] = {
      {R"({"options":[{"name":"--developer-single-player","value":null}]})", true},
      {R"({"options":[{"name":"--developer-single-player"}]})", true},
      {R"({"options":[{"name":"--developer-single-player","value":"yes"}]})", false},
      {R"({"options":[{"name":"--developer-single-player","value":""}]})", false},
      {R"([[{"name":"--developer-single-player","value":null}]])", true},
      {R"({"options":[["--developer-single-player",null]]})", true},
      {R"({"version":3,"options":[{"name":"--fullscreen","value":"1","help":"x"},{"name":"--developer-single-player"}]})",
       true},
      {" {\"options\":[{\"name\":\"--developer-single-player\"}]}\n\t ", true},
      {R"({"options":[{"name":"--developer-single-player"}]} trailing)", false},
      {R"({"options":[{"name":"--Developer-Single-Player"}]})", false},
      {R"({"options":[{"name":"--developer-single-player "}]})", false},
      {R"({"options":[{"value":null}]})", false},
      {R"({"options":[]})", false},
      {R"({})", false},
      {R"([])", false},
      {"", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_enforces_developer_single_player(c.answer), c.enforces) << c.answer;
}

class RunClient : public test::HomeTest {
 protected:
  // A client of build `tag` that is the shell script given.
  void client(const std::string& tag, const std::string& script) {
    const fs::path program = *backend::version_dir(tag) / "corvane-client";
    test::write_file(program, "#!/bin/sh\n" + script);
    ::chmod(program.c_str(), 0755);
  }
};

TEST_F(RunClient, AcceptsAClientThatEnforcesDeveloperSinglePlayer) {
  client("developer-1", R"(test "$1" = --launch-api && test $# = 1 || exit 9
printf '{"options":[{"name":"--developer-single-player","value":null}]}\n')");
  EXPECT_TRUE(run_client("developer-1").has_value());
}

TEST_F(RunClient, ReadsALongAnswerWhole) {
  client("developer-1", R"(printf '{"options":[{"name":"--developer-single-player"},{"name":"--notes","value":"'
head -c 200000 /dev/zero | tr '\0' a
printf '"}]}\n')");
  EXPECT_TRUE(run_client("developer-1").has_value());
}

TEST_F(RunClient, Refusals) {
  struct Case {
    const char* script;
    std::string error;
  };
  const Case cases[] = {
      // Answers without the option, or that cannot be read, are refused without the template.
      {R"(echo '{"options":[{"name":"--developer-single-player","value":"yes"}]}')", cannot_enforce},
      {R"(echo '{"options":[]} {}')", cannot_enforce},
      // A failed run is judged by its status, even with a valid answer: the first line of
      // standard error that is not blank, trimmed.
      {R"(echo '{"options":[{"name":"--developer-single-player"}]}'; printf '\n  \n\t missing data file \n next\n' >&2;
exit 3)",
       offline_check_failed_text("missing data file")},
      {R"(printf '\n \n' >&2; exit 4)",
       offline_check_failed_text("The game stopped without an error message (exit status: 4).")},
      {"kill -9 $$", offline_check_failed_text("The game stopped without an error message (signal: 9).")},
      // Non-breaking spaces around the reason are white space too.
      {"printf '\\302\\240why\\342\\200\\203\\n' >&2; exit 1", offline_check_failed_text("why")},
  };
  for (const auto& c : cases) {
    client("developer-2", c.script);
    auto checked = run_client("developer-2");
    ASSERT_FALSE(checked.has_value()) << c.script;
    EXPECT_EQ(checked.error(), c.error) << c.script;
  }
}

TEST_F(RunClient, ALongReasonIsCut) {
  client("developer-3", "printf '%0600d\\n' 0 >&2; exit 1");
  auto checked = run_client("developer-3");
  ASSERT_FALSE(checked.has_value());
  EXPECT_NE(checked.error().find("Details: " + std::string(500, '0') + "\xE2\x80\xA6"), std::string::npos);
  EXPECT_EQ(checked.error().find(std::string(501, '0')), std::string::npos);
}

TEST_F(RunClient, AMissingProgramNamesItsPath) {
  const fs::path program = *backend::version_dir("developer-4") / "corvane-client";
  auto checked = run_client("developer-4");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), offline_check_failed_text(program.string() + ": No such file or directory"));
}

}  // namespace
}  // namespace corvane::launch
