// The outbox flush against the fake collector: what is sent, what stays, and the back-off.

#include "telemetry/telemetry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <chrono>
#include <memory>

#include "corvane/base/clock.hpp"
#include "corvane/test/fake_telemetry.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::telemetry {
namespace {

namespace fs = std::filesystem;
using test::write_file;
using ::testing::ElementsAre;

class Flush : public test::HomeTest {
 protected:
  ManualClock manual;
  ScopedClock scoped{manual};
  test::FakeTelemetry collector;

  void SetUp() override { collector.use(); }
  fs::path telemetry() const { return home.game_home() / "telemetry"; }
  fs::path outbox() const { return telemetry() / "outbox"; }
  static std::string id() { return std::string(32, 'a'); }

  void allow(bool perf, bool bugs) {
    write_file(telemetry() / "consent.json",
               fmt::format(R"({{"version":2,"answered":1,"choices":{{"performance":{},"crashes":false,"bugs":{},)"
                           R"("benchmarks":false}},"install_id":"{}"}})",
                           perf, bugs, id()));
  }
  static std::string item(std::string_view kind, std::string_view text = "hello") {
    return fmt::format(R"({{"day":20438,"source":"launcher","version":"0.3.0","kind":"{}","data":{{"text":"{}"}}}})",
                       kind, text);
  }
  fs::path queue(std::string_view name, const std::string& content) {
    write_file(outbox() / name, content);
    return outbox() / name;
  }
  std::uint64_t now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(manual.wall_now().time_since_epoch()).count());
  }
  State state() const { return read_state(home.game_home()); }
};

TEST(Endpoint, TheVariableIsTrimmedAndOnlyExactOffWordsTurnSendingOff) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> base;
  };
  const std::string built_in = "https://telemetry.corvane.dev";
  const Case cases[] = {
      {std::nullopt, built_in}, {"  ", built_in},      {" http://127.0.0.1:9/c///", "http://127.0.0.1:9/c"},
      {"off", std::nullopt},    {" 0 ", std::nullopt}, {"none", std::nullopt},
      {"OFF", "OFF"},           {"///", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::ScopedEnv env("CORVANE_TELEMETRY_URL", c.value);
    EXPECT_EQ(endpoint(), c.base);
  }
}

TEST_F(Flush, SwitchedOffItEndsAtOnceWithoutTouchingTheOutbox) {
  allow(true, true);
  const fs::path waiting = queue("020438-bug-000000000001.json", item("bug"));
  test::ScopedEnv off("CORVANE_TELEMETRY_URL", "off");
  EXPECT_TRUE(std::holds_alternative<Nothing>(flush_outbox()));
  EXPECT_EQ(collector.requests(), 0u);
  EXPECT_TRUE(fs::exists(waiting));
}

TEST_F(Flush, AllowedItemsGoInOneCompressedBatchAndEverythingElseIsDropped) {
  allow(false, true);
  const fs::path first = queue("020438-bug-000000000001.json", item("bug", "first"));
  const fs::path second = queue("020439-bug-000000000002.json", item("bug", "second"));
  const fs::path off_kind = queue("020438-perf-000000000003.json", item("perf"));
  const fs::path broken = queue("020438-bug-000000000004.json", "{\"day\":");
  const fs::path not_item =
      queue("020438-bug-000000000005.json", R"({"day":1,"source":"me","version":"","kind":"bug","data":{}})");
  const fs::path other = queue("notes.txt", item("bug"));
  const fs::path temporary = queue("020438-bug-000000000006.tmp-0a1b2c3d", item("bug"));

  auto outcome = flush_outbox();
  ASSERT_TRUE(std::holds_alternative<Sent>(outcome));
  EXPECT_EQ(std::get<Sent>(outcome).items, 2u);
  EXPECT_EQ(std::get<Sent>(outcome).batches, 1u);
  auto batches = collector.batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].dump(), fmt::format(R"({{"schema":1,"install_id":"{}","items":[{},{}]}})", id(),
                                           item("bug", "first"), item("bug", "second")));
  for (const fs::path& gone : {first, second, off_kind, broken, not_item}) EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_EQ(state().batches, 1u);
  EXPECT_EQ(state().failures, 0u);

  auto request = collector.server().recorded("/v1/batch").at(0);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Content-Encoding"), "zstd");
  EXPECT_EQ(request.header("User-Agent"), "") << "no user agent of the launcher's";

  EXPECT_TRUE(std::holds_alternative<Nothing>(flush_outbox())) << "nothing waits any more";
  EXPECT_EQ(collector.requests(), 1u);
}

TEST_F(Flush, WithoutAnAnswerThatCountsEverythingStaysAndTheNextTryWaits) {
  allow(false, true);
  struct Case {
    const char* name;
    std::optional<int> status;  // none: nobody listens
  };
  for (const Case& c : {Case{"429", 429}, Case{"503", 503}, Case{"no answer", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(telemetry() / "upload.json");
    const fs::path waiting = queue("020438-bug-000000000001.json", item("bug"));
    std::string base = collector.base_url();
    if (c.status) {
      collector.server().push_fault("/v1/batch", {.status = *c.status});
    } else {
      auto gone = std::make_unique<test::TestServer>();
      base = gone->base_url();
    }
    auto outcome = upload(home.game_home(), base);
    ASSERT_TRUE(std::holds_alternative<Failed>(outcome));
    EXPECT_FALSE(std::get<Failed>(outcome).text.empty());
    EXPECT_TRUE(fs::exists(waiting));
    EXPECT_EQ(state().failures, 1u);
    EXPECT_EQ(state().retry_at, now() + 60);
    EXPECT_EQ(state().batches, 0u) << "a failed attempt spends none of the day's batches";

    const std::size_t asked = collector.requests();
    manual.advance(std::chrono::seconds(30));
    EXPECT_TRUE(std::holds_alternative<Later>(upload(home.game_home(), collector.base_url())));
    EXPECT_EQ(collector.requests(), asked) << "the back-off sends nothing";
    manual.advance(std::chrono::seconds(31));
    EXPECT_TRUE(std::holds_alternative<Sent>(upload(home.game_home(), collector.base_url())));
    EXPECT_EQ(state().failures, 0u);
  }
}

TEST_F(Flush, TheBackOffDoublesUpToADayAndFailuresStopAtSixteen) {
  allow(false, true);
  queue("020438-bug-000000000001.json", item("bug"));
  collector.server().set_standing_fault("/v1/batch", test::Fault{.status = 500});
  std::vector<std::uint64_t> waits;
  for (int attempt = 1; attempt <= 18; ++attempt) {
    ASSERT_TRUE(std::holds_alternative<Failed>(upload(home.game_home(), collector.base_url())));
    waits.push_back(state().retry_at - now());
    manual.advance(std::chrono::seconds(state().retry_at - now()));
  }
  EXPECT_EQ(waits[0], 60u);
  EXPECT_EQ(waits[1], 120u);
  EXPECT_EQ(waits[10], 61'440u);
  EXPECT_EQ(waits[11], 86'400u);
  EXPECT_EQ(waits[17], 86'400u);
  EXPECT_EQ(state().failures, 16u);
}

TEST_F(Flush, ARefusedBatchIsDroppedAndTheNextOneStillGoes) {
  allow(false, true);
  for (int i = 0; i < 65; ++i) queue(fmt::format("020438-bug-{:012x}.json", i), item("bug", std::to_string(i)));
  write_file(telemetry() / "upload.json", R"({"day":0,"batches":3,"failures":2,"retry_at":0})");
  collector.server().push_fault("/v1/batch", {.status = 400});
  auto outcome = upload(home.game_home(), collector.base_url());
  ASSERT_TRUE(std::holds_alternative<Sent>(outcome));
  EXPECT_EQ(std::get<Sent>(outcome).items, 1u) << "64 refused, the 65th sent alone";
  EXPECT_EQ(collector.requests(), 2u);
  EXPECT_TRUE(list_outbox(home.game_home()).empty());
  EXPECT_EQ(state().batches, 2u) << "another day: the count started again";
  EXPECT_EQ(state().failures, 0u);
}

TEST_F(Flush, AHeavyItemTravelsAloneAndTheDailyLimitHoldsTheRest) {
  allow(false, true);
  queue("020438-bug-000000000001.json", item("bug", "a"));
  queue("020438-bug-000000000002.json", item("bug", std::string(1'100'000, 'x')));
  queue("020438-bug-000000000003.json", item("bug", "c"));
  auto day = std::chrono::duration_cast<std::chrono::seconds>(manual.wall_now().time_since_epoch()).count() / 86'400;
  write_file(telemetry() / "upload.json", fmt::format(R"({{"day":{},"batches":6}})", day));
  auto outcome = upload(home.game_home(), collector.base_url());
  ASSERT_TRUE(std::holds_alternative<Sent>(outcome));
  EXPECT_EQ(std::get<Sent>(outcome).batches, 2u);
  auto batches = collector.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["items"].size(), 1u);
  EXPECT_EQ(batches[1]["items"].size(), 1u) << "the heavy item alone";
  ASSERT_EQ(list_outbox(home.game_home()).size(), 1u) << "the eighth batch of the day was the last";
  EXPECT_TRUE(std::holds_alternative<Later>(upload(home.game_home(), collector.base_url())));
  EXPECT_EQ(collector.requests(), 2u);
  EXPECT_EQ(state().batches, 8u);
  EXPECT_EQ(state().failures, 0u) << "a file with only some keys reads the others as 0";
}

}  // namespace
}  // namespace corvane::telemetry
