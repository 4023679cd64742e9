#include "corvane/platform/folders.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::platform {
namespace {

using test::ScopedEnv;

TEST(Folders, RoamingDataFolder) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg"), home("HOME", "/home/u");
    EXPECT_EQ(roaming_app_data(), std::filesystem::path("/data/xdg"));
  }
  for (std::optional<std::string> ignored : {std::optional<std::string>("relative/xdg"), std::optional<std::string>(""),
                                             std::optional<std::string>()}) {
    ScopedEnv xdg("XDG_DATA_HOME", ignored), home("HOME", "/home/u");
    EXPECT_EQ(roaming_app_data(), std::filesystem::path("/home/u/.local/share"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt), home("HOME", "relative");
  EXPECT_EQ(roaming_app_data(), std::nullopt);
}

TEST(Folders, PreferredLanguagesInOrder) {
  ScopedEnv language("LANGUAGE", "pt_BR::de"), all("LC_ALL", ""), messages("LC_MESSAGES", "fr_FR.UTF-8"),
      lang("LANG", "en_US.UTF-8");
  EXPECT_THAT(preferred_ui_languages(), testing::ElementsAre("pt_BR", "de", "fr_FR.UTF-8", "en_US.UTF-8"));
  ScopedEnv none("LANGUAGE", std::nullopt), no_messages("LC_MESSAGES", std::nullopt), no_lang("LANG", std::nullopt);
  EXPECT_TRUE(preferred_ui_languages().empty());
}

TEST(Folders, ExecutablePath) {
  auto own = executable_path();
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->is_absolute());
  EXPECT_EQ(own->filename(), "platform_tests");
}

}  // namespace
}  // namespace corvane::platform
