#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <set>

#include "i18n/languages.hpp"
#include "corvane/test/temp_home.hpp"
#include "i18n/catalogues.hpp"

namespace corvane::i18n {
namespace {

constexpr auto fr = Language{1};
constexpr auto de = Language{3};
constexpr auto es = Language{5};
constexpr auto pl = Language{7};
constexpr auto pt = Language{16};

std::string fixture(const char* name) { return test::read_file(std::filesystem::path(CORVANE_TEST_DATA_DIR) / name); }

// French, German, Spanish, Polish and Portuguese from the fixtures; every other language empty.
class Localisation : public ::testing::Test {
 protected:
  Localisation() {
    std::vector<std::string> catalogues(i18n::language_count);
    catalogues[0] = "{}";
    catalogues[1] = fixture("fr.json");
    catalogues[3] = fixture("de-trailing-comma.json");
    catalogues[5] = fixture("es-number.json");
    catalogues[7] = fixture("pl-trailing-space.json");
    catalogues[16] = fixture("pt-trailing-text.json");
    replace_catalogues_for_tests(catalogues);
    set_language(Language::english);
  }
  ~Localisation() override { set_language(Language::english); }
};

TEST_F(Localisation, EnglishReturnsTheVeryText) {
  std::string_view text = "Settings";
  EXPECT_EQ(translate(text).data(), text.data());
}

TEST_F(Localisation, LookupAndFallbacks) {
  EXPECT_EQ(lookup(fr, "Settings"), "Paramètres");  // the later of two equal members wins
  EXPECT_EQ(lookup(fr, "Not in the catalogue"), "Not in the catalogue");
  EXPECT_EQ(lookup(pl, "Settings"), "Ustawienia");  // whitespace may follow the object
  // Damaged catalogues: trailing comma, a value that is no text, text after the object.
  for (Language damaged : {de, es, pt}) EXPECT_EQ(lookup(damaged, "Settings"), "Settings");
  EXPECT_EQ(lookup(Language{200}, "Settings"), "Settings");
}

TEST_F(Localisation, CurrentLanguage) {
  set_language(fr);
  EXPECT_EQ(current_language(), fr);
  EXPECT_EQ(translate("Settings"), "Paramètres");
  set_language(Language{200});
  EXPECT_EQ(current_language(), Language::english);
  EXPECT_EQ(translate("Settings"), "Settings");
}

TEST_F(Localisation, FormatFillsPlaceholders) {
  struct Case {
    const char* name;
    Language language;
    const char* text;
    std::vector<FormatArgument> arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"both filled", Language::english, "Could not run {program}: {error}",
       {{"program", "java"}, {"error", "not found"}}, "Could not run java: not found"},
      {"translated", fr, "Could not run {program}: {error}", {{"program", "java"}, {"error", "introuvable"}},
       "Impossible de lancer java : introuvable"},
      {"missing translation keeps English", pl, "Could not run {program}: {error}",
       {{"program", "java"}, {"error", "x"}}, "Could not run java: x"},
      {"reordered placeholders", fr, "Swap {a} and {b}", {{"a", "1"}, {"b", "2"}}, "Échanger 2 et 1"},
      {"no argument", Language::english, "{count} hours", {}, "{count} hours"},
      {"unused argument", Language::english, "{count} hours", {{"name", "x"}}, "{count} hours"},
      {"filled everywhere", Language::english, "{n}+{n}={m}", {{"n", "1"}, {"m", "2"}}, "1+1=2"},
      {"no escape for braces", Language::english, "{{n}}", {{"n", "x"}}, "{x}"},
      // A value is shown as given, whatever it contains, in either order.
      {"value holds a later placeholder", Language::english, "{a}", {{"a", "{b}"}, {"b", "B"}}, "{b}"},
      {"value holds an earlier placeholder", Language::english, "{a}", {{"b", "B"}, {"a", "{b}"}}, "{b}"},
      {"value holds its own placeholder", Language::english, "{a} {a}", {{"a", "{a}"}}, "{a} {a}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_language(c.language);
    EXPECT_EQ(format(c.text, c.arguments), c.expected);
  }
}

TEST(Catalogues, LanguageCodesReadExactly) {
  EXPECT_EQ(language_from_code("pt-br"), Language{8});
  EXPECT_EQ(language_from_code("PT-BR"), std::nullopt);
  EXPECT_EQ(language_from_code("vec"), Language{86});
  EXPECT_EQ(code_of(Language{56}), "fil");
}

// The catalogues built into the program: English is "{}", every other one is a JSON object
// of texts whose translations keep exactly the placeholders of their English text.
TEST(Catalogues, StoredCataloguesAreWellFormed) {
  EXPECT_EQ(stored_catalogue(0), "{}");
  // Every "{name}" with a name of lower-case letters, digits and underscores.
  auto placeholders = [](const std::string& s) {
    std::multiset<std::string> out;
    for (std::size_t open = s.find('{'); open != std::string::npos; open = s.find('{', open + 1)) {
      std::size_t end = open + 1;
      while (end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= '0' && s[end] <= '9') || s[end] == '_'))
        ++end;
      if (end > open + 1 && end < s.size() && s[end] == '}') out.insert(s.substr(open, end - open + 1));
    }
    return out;
  };
  for (std::uint8_t i = 1; i < i18n::language_count; ++i) {
    SCOPED_TRACE(i18n::language_code(i));
    auto json = nlohmann::json::parse(stored_catalogue(i), nullptr, false);
    ASSERT_TRUE(json.is_object());
    for (auto& [english, translated] : json.items()) {
      ASSERT_TRUE(translated.is_string()) << english;
      EXPECT_EQ(placeholders(english), placeholders(translated.get<std::string>())) << english;
    }
  }
}

}  // namespace
}  // namespace corvane::i18n
