#include "packs/pack_update.hpp"

#include <gtest/gtest.h>

namespace corvane::pack_update {
namespace {

TEST(ConfirmUpdate, AsksWithPackVersionAndInstanceAndOnlyYesConfirms) {
  std::string asked, body, button;
  std::optional<bool> answer;
  ConfirmUpdate confirm("Sky Pack", "Survival", [&](const std::string& q, const std::string& b, const std::string& k) {
    asked = q;
    body = b;
    button = k;
    return answer;
  });
  for (std::optional<bool> given : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    answer = given;
    EXPECT_EQ(confirm("2.0.1", std::string(java_mods_body)), given.value_or(false));
  }
  EXPECT_EQ(asked, "Update Sky Pack to 2.0.1 in Survival?");
  EXPECT_EQ(body, java_mods_body);
  EXPECT_EQ(button, "Update");
  EXPECT_FALSE(ConfirmUpdate("Sky Pack", "Survival", nullptr)("2.0.1", ""));  // nowhere to ask
}

}  // namespace
}  // namespace corvane::pack_update
