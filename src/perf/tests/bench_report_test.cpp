#include "perf/bench_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/test/temp_home.hpp"

namespace corvane::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

BenchReport empty_report() {
  BenchReport report;
  report.created = "2026-12-18T05:04:03Z";
  report.app = {"corvane-launcher", "1.2.3"};
  report.hardware.os = "linux";
  report.hardware.arch = "x86_64";
  return report;
}

TEST(Summarize, StatisticsOfASeries) {
  auto report = empty_report();
  summarize(report, "one", {7.0004});
  summarize(report, "two", {10, 12});
  summarize(report, "empty", {});
  const auto& one = report.metrics.at("one");
  EXPECT_EQ(one.n, 1u);
  EXPECT_EQ(one.mean, 7.0);
  EXPECT_EQ(one.min, 7.0);
  EXPECT_EQ(one.max, 7.0);
  EXPECT_FALSE(one.stdev);
  EXPECT_FALSE(one.ci95);
  const auto& two = report.metrics.at("two");
  EXPECT_EQ(two.mean, 11.0);
  EXPECT_EQ(two.stdev, 1.414);
  EXPECT_EQ(two.ci95, 12.706);
  EXPECT_FALSE(report.metrics.contains("empty"));

  // 31 values take the table's last entry, 32 the normal value; both series have s = 1.
  for (std::size_t n : {31u, 32u}) {
    std::vector<double> values(n, 0.0);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += values[i] = static_cast<double>(i % 2);
    double mean = sum / static_cast<double>(n), squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double s = std::sqrt(squares / static_cast<double>(n - 1));
    summarize(report, "t", values);
    EXPECT_EQ(report.metrics.at("t").ci95, round3((n == 31 ? 2.042 : 1.96) * s / std::sqrt(static_cast<double>(n))));
  }
  summarize(report, "nan", {NAN, 3, 1});
  EXPECT_EQ(report.metrics.at("nan").min, 1.0);
  EXPECT_EQ(report.metrics.at("nan").max, 3.0);
}

TEST(CollectSamples, RowsOfFrameTimes) {
  EXPECT_FALSE(collect_samples("pages", 1, {}));
  auto one = collect_samples("pages", 1, {16.0f});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->frames, 1u);
  EXPECT_EQ(one->seconds, 0.016);
  EXPECT_EQ(one->avg_fps, 62.5);
  EXPECT_EQ(one->low_1pct_fps, 62.5);
  EXPECT_EQ(one->low_01pct_fps, 62.5);
  for (double v : {one->p50_ms, one->p95_ms, one->p99_ms, one->p999_ms, one->max_ms}) EXPECT_EQ(v, 16.0);
  ASSERT_EQ(one->histogram.size(), 24u);
  EXPECT_EQ(one->histogram[11], 1u);

  auto edges = collect_samples("scroll", 2, {16.67f, 1000.0f, 5000.0f});
  EXPECT_EQ(edges->histogram[12], 1u);
  EXPECT_EQ(edges->histogram[23], 2u);

  // 1000 frames: the 10 slowest make the 1 % low, the slowest alone the 0.1 % low.
  std::vector<float> many(990, 10.0f);
  for (int i = 0; i < 9; ++i) many.push_back(20.0f);
  many.push_back(50.0f);
  auto lows = collect_samples("pages", 1, many);
  EXPECT_EQ(lows->low_1pct_fps, round3(1000.0 * 10 / (9 * 20.0 + 50.0)));
  EXPECT_EQ(lows->low_01pct_fps, 20.0);
  EXPECT_EQ(lows->p50_ms, 10.0);
  EXPECT_EQ(lows->p999_ms, 20.0);
}

TEST(BenchReportFile, JsonAndFileName) {
  test::TempDir dir;
  auto report = empty_report();
  summarize(report, "b.y", {1});
  summarize(report, "a.x", {2});
  summarize(report, "B", {3});
  const auto text = report.to_json();
  const auto value = ordered_json::parse(text);
  std::vector<std::string> keys, metric_keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  for (const auto& item : value["metrics"].items()) metric_keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "kind", "created", "app", "hardware", "conditions",
                                            "metrics", "frames"}));
  EXPECT_EQ(metric_keys, (std::vector<std::string>{"B", "a.x", "b.y"}));
  EXPECT_EQ(value["conditions"].dump(), "{}");
  EXPECT_EQ(value["metrics"]["B"].dump(), R"({"n":1,"mean":3.0,"stdev":null,"min":3.0,"max":3.0,"ci95":null})");
  EXPECT_NE(text.find("\n  \"format\": \"corvane-benchmark-report\""), std::string::npos);

  auto saved = report.save(dir.path() / "benchmarks");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->filename(), "launcher-20261218050403-run.json");
  EXPECT_EQ(test::read_file(*saved), text + "\n");
  report.conditions.scenario = "Big World!";
  EXPECT_EQ(report.save(dir.path() / "benchmarks")->filename(), "launcher-20261218050403-Big_World_.json");
}

TEST(Timestamp, UtcWholeSecondsAndNoneBefore1970) {
  using namespace std::chrono;
  EXPECT_EQ(timestamp(Clock::WallTime(seconds(1'797'570'243))), "2026-12-18T05:04:03Z");
  EXPECT_EQ(timestamp(Clock::WallTime(-seconds(10))), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace corvane::bench
