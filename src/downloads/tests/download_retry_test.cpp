#include "downloads/download_retry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane::download_retry {
namespace {

using std::chrono::seconds;

// An outcome: 0 for no answer, else the status.
struct Scripted {
  std::shared_ptr<std::vector<int>> answers;
  std::shared_ptr<int> sent;
  int send() const { return (*answers)[static_cast<std::size_t>((*sent)++)]; }
};

auto kind = [](int outcome) {
  if (outcome == 0) return OutcomeKind::transport_failure;
  return outcome < 400 ? OutcomeKind::response : OutcomeKind::status_failure;
};
auto status = [](int outcome) { return outcome; };

struct RetryTest : ::testing::Test {
  ManualClock manual;
  ScopedClock scoped{manual};
  Scripted request(std::vector<int> answers) {
    return Scripted{std::make_shared<std::vector<int>>(std::move(answers)), std::make_shared<int>(0)};
  }
};

TEST_F(RetryTest, WhichOutcomesAreTriedAgain) {
  struct Row {
    std::vector<int> answers;
    int result;
    int sent;
    std::vector<Clock::Duration> waits;
  };
  const Row rows[] = {
      {{200}, 200, 1, {}},
      {{404}, 404, 1, {}},
      {{503, 503, 503}, 503, 3, {seconds(2), seconds(5)}},
      {{0, 0, 0}, 0, 3, {seconds(2), seconds(5)}},
      {{500, 200}, 200, 2, {seconds(2)}},
      {{0, 429}, 429, 2, {seconds(2)}},
  };
  for (const auto& row : rows) {
    ManualClock fresh;
    ScopedClock use(fresh);
    auto r = request(row.answers);
    EXPECT_EQ(send_with_retry(r, kind, status), row.result);
    EXPECT_EQ(*r.sent, row.sent);
    EXPECT_EQ(fresh.sleeps(), row.waits);
  }
}

TEST_F(RetryTest, TheQuestionBeforeEachAttempt) {
  auto never = request({200});
  EXPECT_EQ(send_with_retry_while(never, kind, status, [] { return false; }), std::nullopt);
  EXPECT_EQ(*never.sent, 0);

  int asked = 0;
  auto once = request({503, 200});
  EXPECT_EQ(send_with_retry_while(once, kind, status, [&] { return asked++ == 0; }), 503);
  EXPECT_EQ(*once.sent, 1);
  EXPECT_EQ(manual.sleeps(), std::vector<Clock::Duration>{seconds(2)});
}

}  // namespace
}  // namespace corvane::download_retry
