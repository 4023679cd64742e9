#include "backend/two_source_fetch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::backend {
namespace {

using Source = std::expected<int, SourceFailure<std::string>>;
using Kind = FallbackFailure::Kind;

Source value(int v) { return v; }
Source fail_with(std::string file) { return std::unexpected(SourceFailure<std::string>{std::move(file), "failed"}); }
Source fail_empty() { return std::unexpected(SourceFailure<std::string>{std::nullopt, "failed"}); }

TEST(TwoSourceFetch, WhichOutcomeWins) {
  struct Case {
    const char* name;
    Source first;
    Source second;
    std::expected<int, FallbackFailure> result;
    int second_calls;
  };
  // The check passes files named "good" with a text and refuses every other.
  auto check = [](std::string file) -> std::expected<std::string, std::string> {
    if (file == "good") return std::string("checked ") + file;
    return std::unexpected("refused " + file);
  };
  for (const auto& c : std::vector<Case>{
           {"first value", value(1), value(2), 1, 0},
           {"first refused file stops", fail_with("bad"), value(2), std::unexpected(FallbackFailure{Kind::refused, "refused bad"}), 0},
           {"checked file, second value", fail_with("good"), value(2), 2, 1},
           {"checked file, second nothing", fail_with("good"), fail_empty(),
            std::unexpected(FallbackFailure{Kind::checked, "checked good"}), 1},
           {"checked file, second file refused", fail_with("good"), fail_with("bad"),
            std::unexpected(FallbackFailure{Kind::refused, "refused bad"}), 1},
           {"nothing, second value", fail_empty(), value(3), 3, 1},
           {"nothing at all", fail_empty(), fail_empty(), std::unexpected(FallbackFailure{}), 1},
       }) {
    SCOPED_TRACE(c.name);
    int second_calls = 0;
    auto result = fetch_with_fallback([&] { return c.first; },
                                      [&] {
                                        ++second_calls;
                                        return c.second;
                                      },
                                      check);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(second_calls, c.second_calls);
  }
}

}  // namespace
}  // namespace corvane::backend
