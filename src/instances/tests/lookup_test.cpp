#include "instances/lookup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"
#include "instances/tests/pack_fixtures.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test_packs::installed_json;
using test_packs::ported_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::write_file;

Instance made(std::string key, std::string name, InstanceKind kind) {
  Instance i;
  i.key = std::move(key);
  i.name = std::move(name);
  i.kind = kind;
  return i;
}

TEST(FindInstance, ThreePassesInListOrder) {
  const std::vector<Instance> list = {
      made("corvane", "Corvane", InstanceKind::Home),
      made("survival", "Survival", InstanceKind::Folder),
      made("renamed", "", InstanceKind::Folder),
      made("port:survival", "Survival Pack", InstanceKind::Port),
      made("pack:x", "Shared", InstanceKind::Pack),
  };
  struct Case {
    const char* name;
    Match match;
    const char* key;  // empty: not found
  };
  const Case cases[] = {
      {"survival", Match::loose, "survival"},    {"SURVIVAL", Match::loose, "survival"},
      {"  survival\t", Match::loose, "survival"}, {"port:survival", Match::loose, "port:survival"},
      {"x", Match::loose, "pack:x"},             {"x", Match::exact, ""},
      {"shared", Match::exact, "pack:x"},        {"", Match::loose, "renamed"},
      {"corvane", Match::exact, "corvane"},      {"nothing", Match::loose, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find_in(list, c.name, c.match);
    if (*c.key) {
      ASSERT_TRUE(found) << found.error();
      EXPECT_EQ(found->key, c.key);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(), fmt::format("No instance {}: corvane-launcher instance list shows them",
                                           std::string_view(c.name) == "x" ? "x" : "nothing"));
    }
  }
}

class Selection : public test::HomeTest {
 protected:
  void SetUp() override { fs::create_directories(home.game_home() / "instances" / "survival"); }
};

TEST_F(Selection, SelectingStoresTheKeyAndTheGameHomeClearsIt) {
  auto chosen = select("Survival");
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(settings_file::load().instance, "survival");
  EXPECT_EQ(selected().key, "survival");
  ASSERT_TRUE(select("corvane"));
  EXPECT_FALSE(settings_file::load().instance);
  EXPECT_FALSE(select("missing"));
}

TEST_F(Selection, StaleSelectionFallsBackInTheWindowButNotForPlay) {
  ASSERT_TRUE(select("survival"));
  fs::remove_all(home.game_home() / "instances" / "survival");
  EXPECT_EQ(selected().key, "corvane");
  auto play = resolve_instance_for_play(std::nullopt);
  ASSERT_FALSE(play);
  EXPECT_EQ(play.error(), "Instance survival is no longer available.");
  auto key = find_by_key("survival");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "Instance survival is no longer available.");
  EXPECT_EQ(resolve_instance_for_play(std::string("Corvane"))->key, "corvane");

  write_file(home.launcher_home() / "instances.json", "[");
  auto unreadable = resolve_instance_for_play(std::nullopt);
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error(), HasSubstr("Could not read instance settings: "));
}

TEST_F(Selection, InstanceOfAPackFolder) {
  const auto port = home.game_home() / "ports" / "p";
  write_file(port / "pack.json", ported_json("Port"));
  write_file(home.launcher_home() / "instances.json", R"({"instances": {"port:p": {"group": "G"}}})");
  auto found = instance_for_folder(home.game_home() / "ports" / "." / "p" / "");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->key, "port:p");
  EXPECT_EQ(found->group, "G");
  EXPECT_EQ(found->game_folder, port / "home");

  const auto shared = home.game_home() / "corvane-packs" / "folder";
  write_file(shared / "pack.json", installed_json("sid", "Shared"));
  EXPECT_EQ(instance_for_folder(shared)->key, "pack:sid");

  auto elsewhere = instance_for_folder(home.game_home() / "instances" / "p");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(), fmt::format("Instance {} is no longer available.", (home.game_home() / "instances" / "p").string()));
  EXPECT_FALSE(instance_for_folder(home.game_home() / "ports" / "missing"));
}

TEST(ListingSteps, NextPackFolder) {
  test::TempDir dir;
  const auto root = dir.path();
  write_file(root / "pack" / "pack.json", "{}");
  fs::create_directories(root / "dangling");
  fs::create_symlink(root / "nowhere.json", root / "dangling" / "pack.json");
  fs::create_directories(root / "empty");
  write_file(root / "file", "x");
  fs::create_directory_symlink(root / "pack", root / "linked");

  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(root)) {
    auto step = next_pack_folder(entry, root);
    ASSERT_TRUE(step) << step.error();
    if (*step) listed.push_back((*step)->filename().string());
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_THAT(listed, ElementsAre("dangling", "linked", "pack"));

  auto failed = next_pack_folder(std::unexpected(std::make_error_code(std::errc::permission_denied)), root);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr(root.string() + ": "));
}

TEST(ListingSteps, FirstCandidateAndVersionPairs) {
  test::TempDir one, two;
  write_file(one.path() / "second", "x");
  write_file(two.path() / "first", "x");
  fs::create_directories(one.path() / "first");  // a folder is no candidate
  EXPECT_EQ(agents::first_candidate_in_folder(one.path(), {"first", "second"}), one.path() / "second");
  EXPECT_EQ(agents::first_candidate_in_folder(one.path(), {"third"}), std::nullopt);

  std::map<std::string, Meta> records;
  records["plain"].version = "a";
  records["port:p"].version = "b";
  records["pack:q"];
  auto pairs = instance_version_pairs(records, [](const std::string& key, const Meta& meta) -> std::optional<VersionPair> {
    if (!meta.version) return std::nullopt;
    return VersionPair{key, *meta.version};
  });
  EXPECT_THAT(pairs, ElementsAre(VersionPair{"port:p", "b"}));
}

}  // namespace
}  // namespace corvane::instances
