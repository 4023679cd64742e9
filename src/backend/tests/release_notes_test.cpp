#include "backend/release_notes.hpp"
#include "backend/notes_cache.hpp"

#include <gtest/gtest.h>

namespace corvane::release_notes {
namespace {

TEST(ReleaseNotes, PlainText) {
  struct Case {
    const char* markdown;
    const char* text;
  } cases[] = {
      {"# Title\n\nBody.", "Title\n\nBody.\n"},
      {"1. one\n2. two\n   - inner", "1. one\n2. two\n  - inner\n"},
      {"7. seven\n8. eight", "7. seven\n8. eight\n"},
      {"- para\n\n- next", "- para\n- next\n"},
      {"[site](https://a.example) and <https://b.example>",
       "site (https://a.example) and https://b.example (https://b.example)\n"},
      {"![alt text](x.png)", "alt text\n"},
      {"<p>only html</p>", "\n"},
      {"", "\n"},
      {"*em* **strong** `code`", "em strong code\n"},
      {"a  \nb", "a\nb\n"},
      {"> quoted", "quoted\n"},
      {"text\n\n***\n\nmore", "text\n\n---\n\nmore\n"},
      {"| a | b |\n|---|---|\n| 1 | 2 |", "| a | b |\n|---|---|\n| 1 | 2 |\n"},
      {"~~struck~~", "~~struck~~\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_text(c.markdown), c.text) << c.markdown;
}

TEST(ReleaseNotes, SummaryLine) {
  const std::string long140(140, 'x');
  const std::string accented = std::string(139, 'y') + "\xC3\xA9" + "zz";
  struct Case {
    std::string markdown;
    std::optional<std::string> summary;
  } cases[] = {
      {"# v1\n\n---\n\nThe first line long enough to count.", "The first line long enough to count."},
      {"- - Two bullet marks then a long line", "Two bullet marks then a long line"},
      {long140, long140},
      {long140 + "y", long140 + "\xE2\x80\xA6"},
      {accented, std::string(139, 'y') + "\xC3\xA9\xE2\x80\xA6"},
      {std::string(131, 'a') + "         " + "bbbbb", std::string(131, 'a') + "\xE2\x80\xA6"},
      {"short\n\nalso short", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_line(c.markdown), c.summary) << c.markdown;
}

}  // namespace
}  // namespace corvane::release_notes

namespace corvane::notes_cache {
namespace {

TEST(NotesCache, ParsesEachTagOnce) {
  int parses = 0;
  struct State {
    float scroll = 0;
  };
  NotesCache<std::string, State> cache([&](std::string_view notes) {
    ++parses;
    return std::string(notes);
  });
  GameRelease first{.tag = "v2026.10.13", .notes = "# One"};
  auto [document, state] = cache.notes_view(first);
  EXPECT_EQ(*document, "# One");
  state->scroll = 4;
  GameRelease again{.tag = "v2026.10.13", .notes = "# Changed"};
  auto [same_document, same_state] = cache.notes_view(again);
  EXPECT_EQ(same_document, document);
  EXPECT_EQ(same_state->scroll, 4);
  cache.notes_view(GameRelease{.tag = "v2026.10.20", .notes = ""});
  EXPECT_EQ(parses, 2);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace corvane::notes_cache
