// The end of the game's log and its crash reports.

#include "backend/game_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(GameLog, LastLines) {
  test::TempDir dir;
  const fs::path log = dir.path() / "latest.log";
  struct Case {
    std::string text;
    std::uint64_t lines;
    std::string tail;
  } cases[] = {
      {"a\r\nb\r\nc\r\nd\r\n", 3, "b\nc\nd\n"},
      {"a\nb\nc", 2, "b\nc\n"},
      {"a\nb\n", 0, "b\n"},
      {"a\nb\n", 10, "a\nb\n"},
      {"a\n\n", 1, "\n"},
      {"a\n\nb\n", 2, "\nb\n"},
      {"", 5, "\n"},
      {"\n", 5, "\n"},
      {"x\xff\ny\n", 2, "x\xEF\xBF\xBD\ny\n"},
      {"one\r\r\n", 1, "one\r\n"},
  };
  for (const auto& c : cases) {
    test::write_file(log, c.text);
    EXPECT_EQ(log_tail(log, c.lines), c.tail) << c.text;
  }
  // Lines that do not fit the limit are cut at the front, so memory stays bounded.
  test::write_file(log, std::string(1000, 'a') + "\n" + std::string(50, 'b') + "\nend\n");
  EXPECT_EQ(log_tail(log, 3, 60), std::string(4, 'a') + "\n" + std::string(50, 'b') + "\nend\n");
  // Longer than one read block.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "line " + std::to_string(i) + "\n";
  test::write_file(log, many);
  EXPECT_EQ(log_tail(log, 2), "line 19998\nline 19999\n");
  EXPECT_THAT(log_tail(dir.path() / "missing.log", 1).error(), HasSubstr("missing.log: No such file or directory"));
  EXPECT_THAT(log_tail(dir.path(), 1).error(), HasSubstr("not a regular file"));
}

TEST(GameLog, CrashReports) {
  test::TempHome home;
  const fs::path folder = home.game_home() / "crash-reports";
  EXPECT_EQ(read_game_log(1, true).error(), "No crash report in " + folder.string() + ".");
  EXPECT_FALSE(crash_report_since(home.game_home(), fs::file_time_type::min()));
  for (auto name : {"crash.txt", "crash-report.log", "Crash-1.txt", "crash-2025-01-01_10.00.00-client.txt",
                    "crash-2025-01-02_10.00.00-client.txt"})
    test::write_file(folder / name, "report");
  EXPECT_EQ(crash_reports(folder), (std::vector<fs::path>{folder / "crash-2025-01-01_10.00.00-client.txt",
                                                          folder / "crash-2025-01-02_10.00.00-client.txt"}));
  auto read = read_game_log(1, true);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->path, folder / "crash-2025-01-02_10.00.00-client.txt");
  EXPECT_EQ(read->text, "report");

  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(folder / "crash-2025-01-01_10.00.00-client.txt", now - std::chrono::hours(24));
  fs::last_write_time(folder / "crash-2025-01-02_10.00.00-client.txt", now - std::chrono::hours(1));
  EXPECT_EQ(crash_report_since(home.game_home(), now - std::chrono::hours(2)),
            folder / "crash-2025-01-02_10.00.00-client.txt");
  EXPECT_FALSE(crash_report_since(home.game_home(), now));

  test::write_file(folder / "crash-2025-01-03_10.00.00-client.txt", "bad \xff");
  EXPECT_THAT(read_game_log(1, true).error(), HasSubstr("crash-2025-01-03_10.00.00-client.txt: "));
}

}  // namespace
}  // namespace corvane::backend
