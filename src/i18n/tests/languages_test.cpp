#include "i18n/languages.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::i18n {
namespace {

using test::ScopedEnv;

TEST(Languages, LocaleTags) {
  struct Case {
    const char* tag;
    std::optional<std::uint8_t> index;
  };
  for (const auto& c : std::vector<Case>{{"pt-BR", 8},
                                         {"pt_BR.UTF-8", 8},
                                         {"pt-BR-x", 16},
                                         {"pt-PT", 16},
                                         {"zh-Hans-CN", 4},
                                         {"en_GB.UTF-8", 0},
                                         {"fil-PH", 56},
                                         {"nb-NO", 22},
                                         {"nn", 22},
                                         {" de@euro ", 3},
                                         {"xx-YY", std::nullopt},
                                         {"C", std::nullopt},
                                         {"", std::nullopt}}) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(language_for_locale(c.tag), c.index);
  }
  EXPECT_EQ(language_code(8), "pt-br");
  EXPECT_EQ(language_name(86), "Vèneto");
  EXPECT_EQ(language_code(86), "vec");
  EXPECT_EQ(language_code(200), "en");
}

TEST(Languages, SystemLanguageFromTheEnvironment) {
  ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
  {
    ScopedEnv list("LANGUAGE", "xx_YY:nb_NO:de"), lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(system_language(), 22);
  }
  {
    ScopedEnv list("LANGUAGE", std::nullopt), lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(system_language(), 1);
  }
  {
    ScopedEnv list("LANGUAGE", std::nullopt), lang("LANG", std::nullopt);
    EXPECT_EQ(system_language(), 0);
  }
}

}  // namespace
}  // namespace corvane::i18n
