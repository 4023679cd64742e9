#include "backend/bug_report.hpp"

#include <gtest/gtest.h>

namespace corvane::bug_report {
namespace {

TEST(UpdateSuggestion, OnlyANewerReleaseIsSuggested) {
  struct Case {
    std::optional<std::string> latest;
    bool suggested;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, false},
                                         {"0.2.109-mirror.3", false},
                                         {"0.2.108", false},
                                         {"0.2.110", true}}) {
    SCOPED_TRACE(c.latest.value_or("none"));
    auto hint = update_suggestion("0.2.109-mirror.3", c.latest);
    EXPECT_EQ(hint.has_value(), c.suggested);
    if (hint) {
      EXPECT_EQ(*hint, "You're on launcher 0.2.109-mirror.3; 0.2.110 may already fix this. Update first?");
    }
  }
}

TEST(Scrubber, RemovesLongerNamesWholeAndLeavesSingleLetters) {
  Scrubber scrub;
  scrub.add("Ann");
  scrub.add("Ann's Farm");
  scrub.add("x");
  EXPECT_EQ(scrub.scrub("Ann's Farm of Ann, x marks"), "[removed] of [removed], x marks");
}

}  // namespace
}  // namespace corvane::bug_report
