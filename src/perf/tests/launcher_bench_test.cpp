// The window's benchmark script on a clock that moves only when told, and the runner with a
// stand-in program that writes (or fails to write) the result file.

#include "perf/launcher_bench.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "corvane/test/temp_home.hpp"

namespace corvane::perf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = BenchAction::Kind;

TEST(FrameTimes, GapsOf250MillisecondsOrMoreAreLeftOut) {
  ManualClock clock;
  FrameTimes frames;
  frames.record_frame(clock.now());
  for (auto gap : {16ms, 249ms, 250ms, 1000ms, 33ms}) {
    clock.advance(gap);
    frames.record_frame(clock.now());
  }
  EXPECT_EQ(frames.frame_ms, (std::vector<double>{16, 249, 33}));
  EXPECT_TRUE(frames.first_frame);
}

TEST(BenchStep, PagesThenScrollThenIdleThenResultAndQuit) {
  test::TempDir dir;
  ManualClock manual;
  ScopedClock scoped(manual);
  BenchState state;
  state.output = dir.path() / "result.json";
  FrameTimes frames;
  double cpu = 5.0;
  SelfMeasures measures{[&] { return std::optional<double>(cpu); },
                        [] { return std::optional<std::uint64_t>(200 * 1048576); }};

  EXPECT_EQ(bench_step(state, frames, measures), BenchAction{});  // nothing drawn yet
  frames.record_frame(manual.now());
  std::vector<std::uint64_t> pages;
  for (int tick = 0; tick < 5; ++tick) {
    auto action = bench_step(state, frames, measures);
    ASSERT_EQ(action.kind, Kind::show_page);
    pages.push_back(action.page);
    manual.advance(900ms);
    frames.record_frame(manual.now());  // a gap too long to count
  }
  EXPECT_EQ(pages, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bench_step(state, frames, measures).kind, Kind::start_scroll);  // 4.5 s since the first step
  for (int i = 0; i < 3; ++i) {
    manual.advance(16ms);
    frames.record_frame(manual.now());
  }
  manual.advance(2s);
  EXPECT_EQ(bench_step(state, frames, measures), BenchAction{});  // still scrolling
  frames.record_frame(manual.now());                              // 2 s gap: not counted
  manual.advance(1s);
  EXPECT_EQ(bench_step(state, frames, measures), BenchAction{});  // scroll closed, idle begins
  frames.record_frame(manual.now());                              // 1 s gap: not counted
  manual.advance(20ms);
  frames.record_frame(manual.now());  // after the scroll window: not in scroll_ms
  cpu = 5.3;
  manual.advance(1980ms);
  EXPECT_EQ(bench_step(state, frames, measures), BenchAction{});
  EXPECT_FALSE(fs::exists(state.output));
  manual.advance(1s);
  EXPECT_EQ(bench_step(state, frames, measures).kind, Kind::quit);

  auto result = nlohmann::ordered_json::parse(test::read_file(state.output));
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"first_frame_epoch_ms", "ui_ms", "scroll_ms", "rss_mb", "cpu_idle_pct"}));
  EXPECT_EQ(result["ui_ms"].dump(), "[16.0,16.0,16.0,20.0]");
  EXPECT_EQ(result["scroll_ms"].dump(), "[16.0,16.0,16.0]");
  EXPECT_EQ(result["rss_mb"], 200.0);
  EXPECT_NEAR(result["cpu_idle_pct"].get<double>(), 10.0, 1e-9);
  const auto first_frame_wall = manual.wall_now() - (manual.now() - *frames.first_frame);
  EXPECT_EQ(result["first_frame_epoch_ms"],
            std::chrono::duration_cast<std::chrono::milliseconds>(first_frame_wall.time_since_epoch()).count());
}

TEST(BenchStep, UnknownMeasuresAreNullAndAnEmptyScrollWindowIsEmpty) {
  ManualClock manual;
  ScopedClock scoped(manual);
  BenchState state;
  FrameTimes frames;
  frames.record_frame(manual.now());
  auto json = nlohmann::ordered_json::parse(bench_result_json(state, frames, std::nullopt, std::nullopt));
  EXPECT_EQ(json["scroll_ms"].dump(), "[]");
  EXPECT_TRUE(json["rss_mb"].is_null());
  EXPECT_TRUE(json["cpu_idle_pct"].is_null());
}

TEST(WriteBenchResult, ReplacesTheFileAndNeverWritesThroughALink) {
  test::TempDir dir;
  const auto path = dir.path() / "result.json";
  ASSERT_TRUE(write_bench_result(path, "old"));
  ASSERT_TRUE(write_bench_result(path, "new"));
  EXPECT_EQ(test::read_file(path), "new");
  test::write_file(dir.path() / "victim", "keep");
  fs::remove(path);
  fs::create_symlink(dir.path() / "victim", path);
  ASSERT_TRUE(write_bench_result(path, "result"));
  EXPECT_EQ(test::read_file(dir.path() / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::read_file(path), "result");
}

class BenchRunner : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path program = dir.path() / "fake-launcher";
  fs::path seen = dir.path() / "seen.txt";
  std::vector<std::string> lines;

  void fake(const std::string& body) {
    test::write_file(program, "#!/bin/sh\n" + body);
    ::chmod(program.c_str(), 0755);
  }
  std::expected<fs::path, std::string> run(std::uint32_t runs) {
    BenchRunOptions options;
    options.program = program;
    options.runs = runs;
    options.report_folder = dir.path() / "benchmarks";
    options.fetch_release_list = []() -> std::expected<void, std::string> { return {}; };
    options.progress = [&](std::string_view line) { lines.emplace_back(line); };
    return run_launcher_benchmark(options);
  }
};

TEST_F(BenchRunner, CollectsEachRunIntoOneReport) {
  // Records where it was told to write (and that folder's mode), then writes a result.
  fake(
      "folder=$(dirname \"$CORVANE_LAUNCHER_BENCH\")\n"
      "/usr/bin/stat -c '%a %U' \"$folder\" >> '" +
      seen.string() +
      "'\n"
      "echo \"$CORVANE_LAUNCHER_BENCH\" >> '" +
      seen.string() +
      "'\n"
      "now=$(/bin/date +%s%3N)\n"
      "printf '{\"first_frame_epoch_ms\":%s,\"ui_ms\":[10,20],\"scroll_ms\":[8,9,30],\"rss_mb\":120.5,"
      "\"cpu_idle_pct\":null}' \"$now\" > \"$CORVANE_LAUNCHER_BENCH\"\n");
  auto saved = run(2);
  ASSERT_TRUE(saved) << saved.error();
  auto report = nlohmann::ordered_json::parse(test::read_file(*saved));
  EXPECT_EQ(report["kind"], "launcher");
  EXPECT_EQ(report["app"]["name"], "corvane-launcher");
  EXPECT_EQ(report["metrics"]["launcher.cold_start_ms"]["n"], 1);
  EXPECT_EQ(report["metrics"]["launcher.warm_start_ms"]["n"], 1);
  EXPECT_EQ(report["metrics"]["launcher.rss_mb"]["mean"], 120.5);
  EXPECT_FALSE(report["metrics"].contains("launcher.cpu_idle_pct"));
  EXPECT_EQ(report["metrics"]["launcher.release_list_ms"]["n"], 3);
  ASSERT_EQ(report["frames"].size(), 4u);
  EXPECT_EQ(report["frames"][1]["phase"], "scroll");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("start 2: ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" ms to the first frame; scrolling 3 frames, median 9.0 ms, p95 9.0 ms")) << lines[1];

  // Both runs wrote into one private folder of this benchmark, which is gone afterwards.
  const auto record = test::read_file(seen);
  const auto first_line = record.substr(0, record.find('\n'));
  EXPECT_TRUE(first_line.starts_with("700 ")) << record;
  const auto path_line =
      record.substr(first_line.size() + 1, record.find('\n', first_line.size() + 1) - first_line.size() - 1);
  EXPECT_EQ(fs::path(path_line).filename(), "result.json");
  EXPECT_FALSE(fs::exists(fs::path(path_line).parent_path()));
}

TEST_F(BenchRunner, FailuresEndTheBenchmarkAndStoreNothing) {
  fake("exit 0\n");
  EXPECT_EQ(run(1).error(), "the launcher window quit without measuring");
  fake("printf 'not json' > \"$CORVANE_LAUNCHER_BENCH\"\n");
  auto unparsed = run(1);
  ASSERT_FALSE(unparsed);
  EXPECT_NE(unparsed.error().find("parse error at line 1, column 2"), std::string::npos) << unparsed.error();
  EXPECT_FALSE(fs::exists(dir.path() / "benchmarks"));
  fs::remove(program);
  EXPECT_FALSE(run(1));
}

TEST_F(BenchRunner, AWindowThatNeverDrawsIsEndedAfter90Seconds) {
  ManualClock manual;
  ScopedClock scoped(manual);  // the 50 ms polls move this clock, not the test's time
  fake("exec /bin/sleep 1000\n");
  EXPECT_EQ(run(1).error(), "the launcher window drew nothing for 90 s: is the screen locked or asleep?");
  EXPECT_GE(manual.sleeps().size(), 1800u);
}

}  // namespace
}  // namespace corvane::perf
