// The bug-report command as a process: the report file, its path on output, and two reports
// in one second.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

class BugReportCommand : public test::HomeTest {
 protected:
  test::RunResult run(const std::vector<std::string>& args) {
    return test::run_launcher(args, {.env = home.environment()});
  }
};

TEST_F(BugReportCommand, WritesANewScrubbedReportEachTimeAndNamesIt) {
  fs::create_directories(home.game_home() / "saves" / "Castle Of Ann");
  test::write_file(home.game_home() / "logs" / "latest.log", "first line\n[Render] saving Castle Of Ann\n");
  // Reports of the same second take numbered names; none replaces another.
  std::vector<fs::path> written;
  for (int i = 0; i < 3; ++i) {
    auto r = run({"bug-report", "  It froze in Castle Of Ann  ", "--log", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto out = nlohmann::json::parse(r.out);
    ASSERT_EQ(out.size(), 1u);
    written.emplace_back(out["path"].get<std::string>());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(std::unique(written.begin(), written.end()), written.end());
  for (const auto& file : written) {
    EXPECT_EQ(file.parent_path(), home.game_home() / "bug-reports");
    EXPECT_THAT(file.filename().string(), MatchesRegex(R"(bug-report-[0-9-]+_[0-9.]+(-[0-9]+)?\.txt)"));
    const std::string text = test::read_file(file);
    EXPECT_THAT(text, StartsWith("It froze in [removed]\n\nCorvane launcher 0.2.109-mirror.3\n"));
    EXPECT_THAT(text, HasSubstr(" threads, "));
    EXPECT_THAT(text, HasSubstr("\n--- end of the game's log ---\nfirst line\n[Render] saving [removed]\n"));
    EXPECT_THAT(text, Not(HasSubstr("Ann")));
  }

  auto plain = run({"bug-report", "No log"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_THAT(plain.out, MatchesRegex("Wrote .*bug-report-.*\\.txt: read it, then attach it to your issue\\.\n"));
  const fs::path file = plain.out.substr(6, plain.out.find(": read it") - 6);
  EXPECT_THAT(test::read_file(file), Not(HasSubstr("end of the game's log")));
}

TEST_F(BugReportCommand, AFolderThatCannotBeMadeFailsTheCommand) {
  test::write_file(home.game_home() / "bug-reports", "a file in the way");
  auto r = run({"bug-report", "x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("error: " + (home.game_home() / "bug-reports").string() + ": "));
}

}  // namespace
}  // namespace corvane::cli
