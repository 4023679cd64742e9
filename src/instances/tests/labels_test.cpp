#include "instances/labels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::instances {
namespace {

TEST(InstanceLabels, PlayedTime) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "under a minute"}, {59, "under a minute"}, {60, "1 min"},         {3599, "59 min"},
      {3600, "1 h 00 min"},  {3660, "1 h 01 min"},   {359999, "99 h 59 min"}, {360000, "100 h"},
      {18446744073709551615u, "5124095576030431 h"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(played_time_text(seconds), text) << seconds;
}

TEST(InstanceLabels, LaunchSummary) {
  EXPECT_EQ(launch_summary(Launch{}), std::nullopt);
  Launch blank;
  blank.pre_launch = "   ";
  EXPECT_EQ(launch_summary(blank), std::nullopt);

  Launch one_variable;
  one_variable.env = {{"A", "1"}};
  EXPECT_EQ(launch_summary(one_variable), "with 1 variable");
  one_variable.env = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  EXPECT_EQ(launch_summary(one_variable), "with 3 variables");

  Launch all;
  all.pre_launch = "  prep.sh ";
  all.wrapper = "nice -n 5";
  all.post_exit = "done.sh";
  all.gamemode = all.mangohud = all.dedicated_gpu = true;
  all.env = {{"A", "1"}, {"B", "2"}};
  EXPECT_EQ(launch_summary(all),
            "runs prep.sh first, through nice -n 5, runs done.sh after, with GameMode, with MangoHud, "
            "on the dedicated GPU, with 2 variables");
}

TEST(InstanceLabels, SourceAndKindNames) {
  using json::Json;
  EXPECT_EQ(deserialize_source(Json("curse-forge")), SourceId::curse_forge);
  EXPECT_EQ(deserialize_source(Json::parse(R"({"modrinth": null})")), SourceId::modrinth);
  EXPECT_EQ(deserialize_kind(Json("data-pack")), Kind::data_pack);
  for (const char* bad : {"Curse-forge", "curseforge", "Modrinth"}) {
    auto refused = deserialize_source(Json(bad));
    ASSERT_FALSE(refused) << bad;
    EXPECT_THAT(refused.error(), ::testing::HasSubstr("`modrinth`, `curse-forge`, `corvane`"));
  }
  EXPECT_FALSE(deserialize_kind(Json("datapack")));
  EXPECT_FALSE(deserialize_kind(Json(3)));
  EXPECT_FALSE(deserialize_kind(Json::parse(R"({"mod": 1})")));
  for (auto kind : {Kind::resource_pack, Kind::modpack, Kind::mod, Kind::shader, Kind::data_pack})
    EXPECT_EQ(deserialize_kind(Json(std::string(to_string(kind)))), kind);

  auto own = [](std::string_view id) { return id == "ours"; };
  EXPECT_EQ(label(SourceId::modrinth, "x", own), "Modrinth");
  EXPECT_EQ(label(SourceId::curse_forge, "x", own), "CurseForge");
  EXPECT_EQ(label(SourceId::corvane, "ours", own), "Corvane");
  EXPECT_EQ(label(SourceId::corvane, "theirs", own), std::nullopt);
  EXPECT_EQ(label(SourceId::corvane, "ours", nullptr), std::nullopt);
}

}  // namespace
}  // namespace corvane::instances
