#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"
#include "downloads/downloads.hpp"

namespace corvane::downloads {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct TuningCase {
  const char* variable;
  std::optional<std::string> value;
  std::function<std::uint64_t(const DownloadTuning&)> field;
  std::uint64_t expected;  // after the engine's bounds
};

TEST(Tuning, EnvironmentValuesAndTheirBounds) {
  auto files = [](const DownloadTuning& t) { return t.files; };
  auto segments = [](const DownloadTuning& t) { return t.segments; };
  auto buffer = [](const DownloadTuning& t) { return t.buffer; };
  auto read_timeout = [](const DownloadTuning& t) { return static_cast<std::uint64_t>(t.read_timeout.count()); };
  auto connect_timeout = [](const DownloadTuning& t) { return static_cast<std::uint64_t>(t.connect_timeout.count()); };
  auto retries = [](const DownloadTuning& t) { return std::uint64_t{t.retries}; };
  auto threshold = [](const DownloadTuning& t) { return t.threshold; };
  auto minimum = [](const DownloadTuning& t) { return t.minimum_segment; };
  auto per_host = [](const DownloadTuning& t) { return t.per_host; };
  auto connections = [](const DownloadTuning& t) { return t.connections; };
  const TuningCase cases[] = {
      {"CORVANE_DOWNLOAD_FILES", std::nullopt, files, 16},
      {"CORVANE_DOWNLOAD_FILES", "0", files, 1},
      {"CORVANE_DOWNLOAD_FILES", "5000", files, 1024},
      {"CORVANE_DOWNLOAD_FILES", "+8", files, 8},
      {"CORVANE_DOWNLOAD_FILES", " 8", files, 16},
      {"CORVANE_DOWNLOAD_FILES", "8 ", files, 16},
      {"CORVANE_DOWNLOAD_FILES", "-1", files, 16},
      {"CORVANE_DOWNLOAD_FILES", "+", files, 16},
      {"CORVANE_DOWNLOAD_FILES", "", files, 16},
      {"CORVANE_DOWNLOAD_FILES", "18446744073709551616", files, 16},
      {"CORVANE_DOWNLOAD_CONNECTIONS", "0", connections, 1},
      {"CORVANE_DOWNLOAD_CONNECTIONS", "2000", connections, 1024},
      {"CORVANE_DOWNLOAD_PER_HOST", "3", per_host, 3},
      {"CORVANE_DOWNLOAD_PER_HOST", "0", per_host, 1},
      {"CORVANE_DOWNLOAD_SEGMENTS", "100", segments, 16},
      {"CORVANE_DOWNLOAD_SEGMENTS", "1", segments, 1},
      {"CORVANE_DOWNLOAD_SEGMENTS", "0", segments, 1},
      {"CORVANE_DOWNLOAD_BUFFER", "1000", buffer, 65536},
      {"CORVANE_DOWNLOAD_BUFFER", "10000000", buffer, 262144},
      {"CORVANE_DOWNLOAD_READ_TIMEOUT", "0", read_timeout, 1},
      {"CORVANE_DOWNLOAD_READ_TIMEOUT", "soon", read_timeout, 30},
      {"CORVANE_DOWNLOAD_CONNECT_TIMEOUT", "0", connect_timeout, 1},
      {"CORVANE_DOWNLOAD_CONNECT_TIMEOUT", "7", connect_timeout, 7},
      {"CORVANE_DOWNLOAD_RETRIES", "0", retries, 0},
      {"CORVANE_DOWNLOAD_RETRIES", "4294967295", retries, 4294967295u},
      {"CORVANE_DOWNLOAD_RETRIES", "4294967296", retries, 5},
      {"CORVANE_DOWNLOAD_THRESHOLD", "0", threshold, 0},
      {"CORVANE_DOWNLOAD_MINIMUM_SEGMENT", "0", minimum, 1},
      {"CORVANE_DOWNLOAD_MINIMUM_SEGMENT", "+4096", minimum, 4096},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env(c.variable, c.value);
    auto tuning = clamp_tuning(tuning_from_env());
    EXPECT_EQ(c.field(tuning), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
  }
}

TEST(Tuning, DefaultsWhenNothingIsSet) {
  for (const char* name : {"CORVANE_DOWNLOAD_CONNECT_TIMEOUT", "CORVANE_DOWNLOAD_READ_TIMEOUT", "CORVANE_DOWNLOAD_FILES",
                           "CORVANE_DOWNLOAD_CONNECTIONS", "CORVANE_DOWNLOAD_PER_HOST", "CORVANE_DOWNLOAD_SEGMENTS",
                           "CORVANE_DOWNLOAD_THRESHOLD", "CORVANE_DOWNLOAD_MINIMUM_SEGMENT", "CORVANE_DOWNLOAD_BUFFER",
                           "CORVANE_DOWNLOAD_RETRIES"})
    ASSERT_EQ(std::getenv(name), nullptr) << name;
  EXPECT_EQ(tuning_from_env(), DownloadTuning{});
  auto engine = new_engine(tuning_from_env());
  ASSERT_TRUE(engine.has_value());
  EXPECT_EQ(engine->tuning(), DownloadTuning{});
}

TEST(Segments, PlanOfTheWorkedExamples) {
  DownloadTuning tuning;  // 8 segments, 4 MiB minimum
  struct Row {
    std::uint64_t size, chunk, count, last_first;
  };
  const Row rows[] = {
      {33554432, 4194304, 8, 29360128},
      {50000000, 4194304, 12, 46137344},
      {104857600, 4194304, 25, 100663296},
      {1073741824, 33554432, 32, 1040187392},
  };
  for (const auto& row : rows) {
    auto plan = plan_segments(row.size, tuning);
    EXPECT_EQ(plan.size, row.chunk) << row.size;
    EXPECT_EQ(plan.count, row.count) << row.size;
    auto last = segment_range(plan, plan.count - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, row.last_first);
    EXPECT_EQ(last->last, row.size - 1);
    EXPECT_FALSE(segment_range(plan, plan.count));
  }
}

TEST(Segments, RangesCoverTheFileWithoutAnEmptyTail) {
  SegmentPlan ten{10, 4, 3};
  EXPECT_EQ(segment_range(ten, 0), (Segment{0, 3, 10}));
  EXPECT_EQ(segment_range(ten, 1), (Segment{4, 7, 10}));
  EXPECT_EQ(segment_range(ten, 2), (Segment{8, 9, 10}));
  EXPECT_FALSE(segment_range(ten, 3));
  SegmentPlan eight{8, 4, 3};
  EXPECT_EQ(segment_range(eight, 1), (Segment{4, 7, 8}));
  EXPECT_FALSE(segment_range(eight, 2));
  EXPECT_FALSE(segment_range(SegmentPlan{10, 4, 0}, 0));
}

TEST(RetryWaits, BackOffWindowsByAttempt) {
  struct Row {
    std::uint32_t attempt;
    std::int64_t low, high;
  };
  const Row rows[] = {{0, 250, 500},     {1, 500, 750},     {2, 1000, 1250},   {3, 2000, 2250},
                      {4, 4000, 4250},   {5, 8000, 8250},   {6, 16000, 16250}, {7, 30000, 30000},
                      {9, 30000, 30000}, {40, 30000, 30000}};
  for (const auto& row : rows) {
    for (std::uint64_t random : {0ull, 250ull, 251ull, 12345678901ull, ~0ull}) {
      auto wait = retry_delay(row.attempt, milliseconds(0), random).count();
      EXPECT_GE(wait, row.low) << row.attempt;
      EXPECT_LE(wait, row.high) << row.attempt;
    }
  }
  EXPECT_EQ(retry_delay(0, seconds(5), 0), seconds(5));
  EXPECT_EQ(retry_delay(0, seconds(120), 0), seconds(60));
  EXPECT_EQ(retry_delay(9, milliseconds(0), 7), seconds(30));
}

TEST(RetryWaits, RetryAfterIsCappedAtAMinute) {
  const auto now = std::chrono::system_clock::from_time_t(1700000000);
  auto http_date = [](std::chrono::system_clock::time_point at) {
    std::time_t t = std::chrono::system_clock::to_time_t(at);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&t));
    return std::string(text);
  };
  EXPECT_EQ(parse_retry_after("120", now), seconds(60));
  EXPECT_EQ(parse_retry_after("5", now), seconds(5));
  EXPECT_EQ(parse_retry_after("+5", now), seconds(5));
  EXPECT_EQ(parse_retry_after("00000005", now), seconds(5));
  EXPECT_EQ(parse_retry_after("99999999999999999999999", now), seconds(60));
  EXPECT_EQ(parse_retry_after(http_date(now + seconds(10)), now), seconds(10));
  EXPECT_EQ(parse_retry_after(http_date(now + seconds(600)), now), seconds(60));
  EXPECT_EQ(parse_retry_after(http_date(now - seconds(10)), now), seconds(0));
  EXPECT_EQ(parse_retry_after("later, please", now), seconds(0));
  EXPECT_EQ(parse_retry_after("-5", now), seconds(0));
  // Dates the clock cannot hold saturate instead of overflowing.
  EXPECT_EQ(parse_retry_after("Fri, 31 Dec 9999 23:59:59 GMT", now), seconds(60));
  EXPECT_EQ(parse_retry_after("Thu, 01 Jan 2300 00:00:00 GMT", now), seconds(60));
  EXPECT_EQ(parse_retry_after("Sat, 01 Jan 1600 00:00:00 GMT", now), seconds(0));
}

TEST(Helpers, ShownAddresses) {
  EXPECT_EQ(display_url("https://cdn.test/file.jar?token=secret&x=1"), "https://cdn.test/file.jar");
  EXPECT_EQ(display_url("https://cdn.test/file.jar"), "https://cdn.test/file.jar");
}

TEST(Helpers, ReleaseFileAddresses) {
  EXPECT_EQ(github_release_download_url("v0.2.9+build_1-rc.2", "corvane-linux.tar.gz"),
            "https://github.com/corvane/corvane/releases/download/v0.2.9+build_1-rc.2/corvane-linux.tar.gz");
  test::ScopedEnv site("CORVANE_GITHUB_SITE_URL", "http://127.0.0.1:8123/");
  EXPECT_EQ(github_release_download_url("nightly 2026/12", "SHA256SUMS.v2.sig"),
            "http://127.0.0.1:8123/corvane/corvane/releases/download/nightly%202026%2F12/SHA256SUMS.v2.sig");
  EXPECT_EQ(github_release_download_url("launcher@1.0", "a b?.zip"),
            "http://127.0.0.1:8123/corvane/corvane/releases/download/launcher@1.0/a%20b%3F.zip");
}

TEST(Helpers, ProxyClientsAreCheckedAndShared) {
  auto engine = new_engine(DownloadTuning{});
  ASSERT_TRUE(engine);
  auto ftp = build_http_client(DownloadTuning{}, "ftp://proxy.test:21");
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().message, "Unsupported proxy scheme");
  EXPECT_FALSE(ftp.error().retryable);
  for (const char* ok : {"http://p.test:1", "https://p.test:1", "socks4://p.test:1", "socks4a://p.test:1",
                         "socks5://p.test:1", "socks5h://p.test:1"})
    EXPECT_TRUE(build_http_client(DownloadTuning{}, ok)) << ok;

  auto none = client_for_proxy(*engine, std::nullopt);
  auto a = client_for_proxy(*engine, "http://a.test:1");
  auto a_again = client_for_proxy(*engine, "http://a.test:1");
  auto b = client_for_proxy(*engine, "http://b.test:1");
  auto a_rebuilt = client_for_proxy(*engine, "http://a.test:1");
  ASSERT_TRUE(none && a && a_again && b && a_rebuilt);
  EXPECT_EQ(none->get(), client_for_proxy(*engine, std::nullopt)->get());
  EXPECT_EQ(a->get(), a_again->get());
  EXPECT_NE(a->get(), b->get());
  EXPECT_NE(a->get(), a_rebuilt->get());
  EXPECT_FALSE(client_for_proxy(*engine, "ftp://x.test:1"));
  // A refused proxy leaves the cached client in place.
  EXPECT_EQ(client_for_proxy(*engine, "http://a.test:1")->get(), a_rebuilt->get());
}

}  // namespace
}  // namespace corvane::downloads
