#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/secrets.hpp"

namespace corvane::account {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Secrets, WrittenCompactInRecordOrderWithEveryKey) {
  EXPECT_EQ(secrets_json(Secrets{"r", false, "m", 0, std::nullopt}),
            R"({"refresh_token":"r","sign_in_required":false,"minecraft_token":"m","minecraft_expires_at":0,"xuid":null})");
  EXPECT_EQ(secrets_json(Secrets{"a\"b", true, "\n", 18446744073709551615u, "x"}),
            R"({"refresh_token":"a\"b","sign_in_required":true,"minecraft_token":"\n","minecraft_expires_at":18446744073709551615,"xuid":"x"})");
}

TEST(Secrets, ReadingRules) {
  struct Case {
    const char* label;
    const char* text;
    std::optional<Secrets> expected;
    const char* error_part = "";
  } cases[] = {
      {"required keys only", R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":0})",
       Secrets{"r", false, "m", 0, std::nullopt}},
      {"unknown key, null xuid, white space after",
       "{\"xuid\":null,\"other\":[1],\"minecraft_expires_at\":7,\"minecraft_token\":\"m\",\"refresh_token\":\"r\"} \r\n\t",
       Secrets{"r", false, "m", 7, std::nullopt}},
      {"array form", R"(["r",true,"m",9,"x"])", Secrets{"r", true, "m", 9, "x"}},
      {"negative expiry", R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":-1})", std::nullopt, ""},
      {"fractional expiry", R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":1.5})", std::nullopt, ""},
      {"expiry beyond 64 bits", R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":18446744073709551616})",
       std::nullopt, ""},
      {"missing token", R"({"refresh_token":"r","minecraft_expires_at":1})", std::nullopt, "missing field `minecraft_token`"},
      {"key twice", R"({"refresh_token":"r","refresh_token":"r"})", std::nullopt, "duplicate field `refresh_token`"},
      {"not an object", "5", std::nullopt, "struct Secrets"},
      {"text after", R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":0}x)", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto parsed = parse_secrets(c.text);
    if (c.expected) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, *c.expected);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_THAT(parsed.error(), HasSubstr(c.error_part));
    }
  }
}

TEST(Secrets, ReaderErrorsNeverQuoteAToken) {
  const char* texts[] = {
      R"({"refresh_token":"r","minecraft_token":"m","minecraft_expires_at":"TOKEN-abcdef"})",
      R"({"refresh_token":["TOKEN-abcdef"],"minecraft_token":"m","minecraft_expires_at":1})",
      R"({"refresh_token":"TOKEN-abcdef","sign_in_required":"TOKEN-abcdef"})",
  };
  for (const char* text : texts) {
    auto parsed = parse_secrets(text);
    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.error(), Not(HasSubstr("TOKEN"))) << text;
  }
}

}  // namespace
}  // namespace corvane::account
