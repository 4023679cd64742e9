#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

const std::filesystem::path data_dir = CORVANE_TEST_DATA_DIR;

TextStyle style(std::string family = "Geist", float size = 16, float weight = 400) {
  TextStyle s;
  s.family = std::move(family);
  s.size = size;
  s.weight = weight;
  return s;
}

TEST(Text, StoredFamiliesResolveByName) {
  testing::Harness h{10, 10};
  struct Case {
    const char* family;
    float weight;
  };
  for (Case c : {Case{"Geist", 400}, Case{"Geist", 600}, Case{"Geist Mono", 400}, Case{"Bricolage Grotesque", 500},
                 Case{"Bricolage Grotesque Display", 700}, Case{"Bricolage Grotesque Heading", 600}})
    EXPECT_EQ(h.text_system().resolved_family(style(c.family, 20, c.weight)), c.family) << c.family;
}

TEST(Text, ShapingJoinsArabicAndFormsDevanagariConjuncts) {
  testing::Harness h{10, 10};
  TextSystem& text = h.text_system();
  // Shaped as one word the letters take their joined (or conjunct) forms, which are narrower
  // than the letters set one by one.
  struct Case {
    std::vector<std::string> letters;
  };
  for (const Case& c : {Case{{"س", "ل", "ا", "م"}}, Case{{"क", "्", "ष"}}}) {
    std::string word;
    float separate = 0;
    for (const auto& l : c.letters) {
      word += l;
      separate += text.shaped_width(l, style("Geist", 24));
    }
    EXPECT_LT(text.shaped_width(word, style("Geist", 24)), separate - 2) << word;
  }
  // Right to left: the first letter stands at the right end.
  auto arabic = text.layout("سلام عليكم", style("Geist", 24), std::nullopt, {});
  EXPECT_GT(arabic->x_for_index(0), arabic->x_for_index(std::string("سلام عليكم").size()));
}

// The window speaks 87 languages: every script among them finds a font (the stored families
// for Latin, Noto through fallback for the rest).
TEST(Text, EveryScriptOfTheUiLanguagesHasGlyphs) {
  testing::Harness h{10, 10};
  for (std::string sample : {
           "Tiếng Việt có dấu",
           "Ẹ kú àárọ̀, ʻŌlelo Hawaiʻi",
           "Zażółć gęślą jaźń, Ærøskøbing",
           "مرحبا بالعالم",
           "سلام دنیا، اردو زبان",
           "שלום, ייִדיש",
           "Привет, Українська їє",
           "Қазақ тілі әө, Саха тыла ҕҥ",
           "Ελληνικά",
           "Հայերեն",
           "ქართული",
           "हिन्दी",
           "ಕನ್ನಡ",
           "தமிழ்",
           "ภาษาไทย",
           "ພາສາລາວ",
           "日本語のテキスト",
           "한국어",
           "简体中文",
           "Esperanto: ĉiuĵaŭde",
       }) {
    for (const char* family : {"Geist", "Bricolage Grotesque"}) {
      auto layout = h.text_system().layout(sample, style(family, 16), std::nullopt, {});
      EXPECT_EQ(layout->missing_glyphs(), 0u) << sample << " in " << family;
    }
  }
  // A private-use character has no glyph anywhere: the count sees it.
  EXPECT_EQ(h.text_system().layout("a\uE000b", style(), std::nullopt, {})->missing_glyphs(), 1u);
}

TEST(Text, EllipsisSitsAtTheVisualEnd) {
  testing::Harness h{10, 10};
  TextStyle s = style("Geist", 16);
  s.white_space = WhiteSpace::nowrap;
  s.ellipsis = true;
  const std::string ellipsis = "…";
  struct Case {
    std::string text;
    bool right_to_left;
  };
  for (const Case& c : {Case{"A rather long line of words that does not fit", false},
                        Case{"هذا سطر طويل من الكلمات لا يتسع في المكان", true}}) {
    auto layout = h.text_system().layout(c.text, s, 120.f, {});
    std::string shown = layout->shown_text();
    ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
    EXPECT_LE(layout->size().width, 120.5f);
    float cut = layout->x_for_index(shown.size() - ellipsis.size());
    float start = layout->x_for_index(0);
    if (c.right_to_left)
      EXPECT_LT(cut, start) << "the ellipsis is on the left of a right-to-left line";
    else
      EXPECT_GT(cut, start);
  }
  // A text that fits is left alone.
  EXPECT_EQ(h.text_system().layout("Short", s, 120.f, {})->shown_text(), "Short");
}

TEST(Text, IndexAndXRoundTrip) {
  testing::Harness h{10, 10};
  // (Arabic without the lam-alef ligature: inside a ligature two offsets share one x.)
  for (std::string t : {"café naïve ünïcode", "مرحبا بكم", "日本語のテキスト", "Geist 123"}) {
    auto layout = h.text_system().layout(t, style("Geist", 18), std::nullopt, {});
    for (std::size_t b = 0; b <= t.size(); ++b) {
      bool boundary = b == t.size() || (static_cast<unsigned char>(t[b]) & 0xC0) != 0x80;
      if (!boundary) continue;
      EXPECT_EQ(layout->index_for_x(layout->x_for_index(b)), b) << t << " at byte " << b;
    }
    // Past either end: the nearest end.
    float left = std::min(layout->x_for_index(0), layout->x_for_index(t.size()));
    std::size_t at_left = layout->index_for_x(left - 50);
    EXPECT_TRUE(at_left == 0 || at_left == t.size());
  }
}

TEST(Text, WrapsAtAWidthAndStacksLinesByLineHeight) {
  testing::Harness h{10, 10};
  TextStyle s = style("Geist", 14);
  s.line_height = 21;
  auto one = h.text_system().layout("one two three four five six", s, std::nullopt, {});
  auto wrapped = h.text_system().layout("one two three four five six", s, 60.f, {});
  EXPECT_EQ(one->line_count(), 1u);
  EXPECT_GT(wrapped->line_count(), 2u);
  EXPECT_EQ(wrapped->size().height, 21.f * float(wrapped->line_count()));
  EXPECT_LE(wrapped->size().width, 60.f);
}

TEST(Text, RemSizesAndInheritance) {
  testing::Harness h{400, 100};
  h.draw([](Window&) {
    return div()
        .font_family("Geist Mono")
        .text_size(rems(0.875f))
        .text_color(rgb(0x123456))
        .child(div().font_weight(600).child(text("inherited").id("t")));
  });
  const Node& t = h.find("t");
  EXPECT_EQ(t.text.family, "Geist Mono");
  EXPECT_EQ(t.text.size, 14.f);
  EXPECT_EQ(t.text.weight, 600.f);
  EXPECT_EQ(t.text.color, rgb(0x123456));
  EXPECT_EQ(h.texts(), std::vector<std::string>{"inherited"});
}

// Arabic joined and right to left, Devanagari with its conjuncts, overlapping highlight runs, a
// right-aligned line and an ellipsis.
TEST(Text, ScriptsGolden) {
  testing::Harness h{360, 220, 1.5f};
  h.draw([](Window&) {
    return div()
        .size_full()
        .bg(white())
        .p(px(10))
        .flex_col()
        .gap(px(6))
        .font_family("Geist")
        .text_size(px(18))
        .line_height(px(26))
        .text_color(rgb(0x100A1F))
        .child(text("مرحبا بك في المشغل"))
        .child(text("नमस्ते, लॉन्चर में आपका स्वागत है"))
        .child(text("Highlighted runs overlap")
                   .highlights({{0, 11, rgb(0xDC2626), std::nullopt, 600.f, false},
                                {6, 16, std::nullopt, rgba(0xFDE04780), std::nullopt, true}}))
        .child(text("Right aligned").text_right())
        .child(div().w(px(150)).child(text("An ellipsis cuts this long line").text_ellipsis()));
  });
  auto result = h.compare_golden(data_dir / "goldens" / "scripts.png");
  EXPECT_TRUE(result.ok) << result.message;
}

}  // namespace
}  // namespace corvane::ui
