#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backend/settings_file.hpp"
#include "corvane/test/temp_home.hpp"
#include "instances/lookup.hpp"
#include "instances/make.hpp"
#include "instances/versions.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test::write_file;

const std::string n1 = "nightly-2024-01-01-aaaaaaa";
const std::string n2 = "nightly-2024-02-01-bbbbbbb";

Instance corvane_instance(std::optional<std::string> pin = {}, Channel channel = Channel::nightly) {
  Instance instance;
  instance.key = "survival";
  instance.name = "Survival";
  instance.kind = InstanceKind::Folder;
  instance.version = std::move(pin);
  instance.channel = channel;
  return instance;
}

TEST(InstalledVersionFor, Answers) {
  Instance java = corvane_instance();
  java.java = JavaGame{};
  java.java->minecraft = "1.21";
  struct Case {
    std::string what;
    Instance instance;
    std::optional<std::string> tag;
    std::vector<std::string> installed;
    std::expected<std::string, std::string> answer;
  };
  for (const Case& c : std::vector<Case>{
           {"java",
            java,
            std::nullopt,
            {n1},
            std::unexpected(std::string("Survival plays Minecraft 1.21 (Java Edition), not Corvane: Play starts it, "
                                        "without a Corvane version."))},
           {"explicit", corvane_instance(n1), n2, {n1, n2}, n2},
           {"explicit missing", corvane_instance(), "v9", {n1}, std::unexpected(std::string("v9 is not installed."))},
           {"pinned", corvane_instance(n1), std::nullopt, {n1, n2}, n1},
           {"pin removed by hand",
            corvane_instance("v1.0.0"),
            std::nullopt,
            {n1},
            std::unexpected(std::string("Survival plays v1.0.0, which is not installed: install it, or "
                                        "corvane-launcher instance version \"Survival\" latest"))},
           {"channel", corvane_instance(), std::nullopt, {n1, n2}, n2},
           {"stable channel", corvane_instance(std::nullopt, Channel::stable), std::nullopt, {"v1.0.0", n2}, "v1.0.0"},
           {"nothing installed",
            corvane_instance(),
            std::nullopt,
            {},
            std::unexpected(
                std::string("No version is installed yet. Run `corvane-launcher install latest` to get one."))},
       }) {
    EXPECT_EQ(installed_version_for_in(c.instance, c.tag, c.installed, std::nullopt), c.answer) << c.what;
  }
}

TEST(EffectiveVersion, LabelsAndMissingPins) {
  EXPECT_EQ(effective_version(corvane_instance(), {n1, n2}, std::nullopt), n2);
  EXPECT_EQ(effective_version(corvane_instance("gone"), {n1}, std::nullopt), std::nullopt);
  EXPECT_EQ(pinned_version_missing(corvane_instance("gone"), {n1}), "gone");
  EXPECT_EQ(pinned_version_missing(corvane_instance(n1), {n1}), std::nullopt);
  EXPECT_EQ(pinned_version_missing(corvane_instance(), {}), std::nullopt);
}

class VersionStore : public test::HomeTest {
 protected:
  void install(const std::string& tag) { write_file(home.launcher_home() / "versions" / tag / ".installed", ""); }
  Instance make(std::string_view name) {
    return make_instance(home.game_home(), home.launcher_home(), name, std::nullopt, std::nullopt).value();
  }
  Store stored() { return read_instances_json(home.launcher_home()).value(); }
  std::expected<bool, std::string> set(const std::optional<std::string>& key, const std::string& tag,
                                       const std::optional<InstanceId>& id = {}) {
    return set_version_in(home.game_home(), home.launcher_home(), key, id, tag);
  }
};

TEST_F(VersionStore, PinningByKey) {
  install(n1);
  install(n2);
  make("survival");
  EXPECT_EQ(set("survival", n1), true);
  EXPECT_EQ(stored().instances.at("survival").version, n1);

  // The tag the channel picks anyway is no pin: the instance keeps following its channel.
  EXPECT_EQ(set("survival", n2), true);
  EXPECT_EQ(stored().instances.at("survival").version, std::nullopt);

  // Nothing to change: the file is not written again.
  fs::remove(home.launcher_home() / "instances.json");
  EXPECT_EQ(set("survival", n2), true);
  EXPECT_FALSE(fs::exists(home.launcher_home() / "instances.json"));

  EXPECT_EQ(set("nothing", n1), false);
  EXPECT_EQ(set("survival", "v7"), std::unexpected(std::string("v7 is no longer on this computer.")));
  EXPECT_EQ(set_version_of("nothing", n1), std::unexpected(no_longer_available("nothing")));
}

TEST_F(VersionStore, PinningByIdentityLeavesAReplacedFolderAlone) {
  install(n1);
  install(n2);
  auto made = make("survival");
  auto id = folder_identity(made.folder);
  ASSERT_TRUE(id);
  InstanceId other = *id;
  other[0] ^= 1;
  EXPECT_EQ(set("survival", n1, other), false);
  EXPECT_FALSE(stored().instances.at("survival").version);
  EXPECT_EQ(set("survival", n1, *id), true);
  EXPECT_EQ(stored().instances.at("survival").version, n1);
}

TEST_F(VersionStore, PinningTheSelectionAndByName) {
  install(n1);
  install(n2);
  make("My World!");
  Settings settings;
  settings.instance = "my-world";
  ASSERT_TRUE(settings_file::save(settings));
  ASSERT_EQ(set(std::nullopt, n1), true);
  EXPECT_EQ(stored().instances.at("my-world").version, n1);

  auto unpinned = set_version_by_name_in(home.game_home(), home.launcher_home(), "my world!", std::nullopt);
  ASSERT_TRUE(unpinned) << unpinned.error();
  EXPECT_EQ(unpinned->version, std::nullopt);
  auto pinned = set_version_by_name_in(home.game_home(), home.launcher_home(), "My World!", n2);
  ASSERT_TRUE(pinned) << pinned.error();
  EXPECT_EQ(pinned->version, n2);
  EXPECT_EQ(set_version_by_name_in(home.game_home(), home.launcher_home(), "My World!", "v3"),
            std::unexpected(std::string("v3 is not installed.")));
}

// Pinning by name also tidies the record's name and group, and refuses a name that a hand
// edit made equal to another instance's.
TEST_F(VersionStore, PinningByNameChecksTheRecordsName) {
  install(n1);
  make("Alpha");
  make("beta");
  Store store = stored();
  store.instances["alpha"].name = "  Alpha  ";
  store.instances["alpha"].group = "   ";
  store.instances["beta"].name = "ALPHA ";
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));

  auto tidied = set_version_by_name_in(home.game_home(), home.launcher_home(), "alpha", n1);
  ASSERT_TRUE(tidied) << tidied.error();
  EXPECT_EQ(stored().instances.at("alpha").name, "Alpha");
  EXPECT_EQ(stored().instances.at("alpha").group, std::nullopt);

  auto clash = set_version_by_name_in(home.game_home(), home.launcher_home(), "beta", n1);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), "There is already an instance called ALPHA. Choose another name.");
  EXPECT_EQ(stored().instances.at("beta").version, std::nullopt);
}

class PinOnce : public VersionStore {
 protected:
  std::expected<void, std::string> pin(const std::vector<std::string>& installed, Settings& settings) {
    return pin_instance_versions(home.game_home(), home.launcher_home(), installed, settings);
  }
};

TEST_F(PinOnce, KeepsEveryInstanceOnTheBuildItPlayed) {
  for (const char* name : {"a", "b", "java", "pinned"}) fs::create_directories(home.game_home() / "instances" / name);
  Store store;
  store.instances["b"].channel = Channel::stable;
  store.instances["java"].java = JavaGame{};
  store.instances["pinned"].version = "v0.1";
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));

  Settings settings;
  settings.selected = n1;
  ASSERT_TRUE(pin({n1, n2}, settings));
  auto after = stored();
  EXPECT_EQ(after.instances.at("a").version, n1);
  EXPECT_EQ(after.instances.at("corvane").version, n1) << "the game home's instance gets a record of its own";
  EXPECT_EQ(after.instances.at("b").version, n1) << "no release to follow on the stable channel either";
  EXPECT_EQ(after.instances.at("java"), store.instances.at("java"));
  EXPECT_EQ(after.instances.at("pinned").version, "v0.1");
  EXPECT_EQ(settings.selected, n2);
  EXPECT_EQ(settings.following, n2);
  EXPECT_TRUE(settings.instance_versions_migrated);

  // Once done, never again.
  fs::remove(home.launcher_home() / "instances.json");
  ASSERT_TRUE(pin({n1, n2}, settings));
  EXPECT_FALSE(fs::exists(home.launcher_home() / "instances.json"));
}

TEST_F(PinOnce, NothingToPin) {
  fs::create_directories(home.game_home() / "instances" / "a");
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> selected;
    std::optional<std::string> latest;
  };
  for (const Case& c : std::vector<Case>{
           {{}, n1, std::nullopt},
           {{n1, n2}, n2, n2},
           // The selection is gone: the builds played until now were the newest, not the
           // first the folder listing gives.
           {{n1, n2}, std::string("nightly-2023-12-01-ccccccc"), n2},
       }) {
    Settings settings;
    settings.selected = c.selected;
    ASSERT_TRUE(pin(c.installed, settings));
    EXPECT_FALSE(fs::exists(home.launcher_home() / "instances.json")) << c.installed.size();
    EXPECT_EQ(settings.selected, c.latest);
    EXPECT_EQ(settings.following, c.latest);
    EXPECT_TRUE(settings.instance_versions_migrated);
  }
}

TEST_F(VersionStore, BuildsInUse) {
  install(n1);
  install(n2);
  make("Pinned One");
  make("Follower");
  make("Old Java");
  Store store = stored();
  store.instances["pinned-one"].version = n1;
  store.instances["old-java"].java = JavaGame{};
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));

  Settings settings;
  settings.selected = n1;
  auto uses = versions_in_use({n1, n2}, settings);
  ASSERT_TRUE(uses) << uses.error();
  EXPECT_THAT(*uses, ::testing::UnorderedElementsAre(BuildUse{n2, "Corvane"}, BuildUse{n1, "Pinned One"},
                                                     BuildUse{n2, "Follower"}, BuildUse{n1, "Corvane"}));
  settings.instance_versions_migrated = true;
  EXPECT_THAT(versions_in_use({n1, n2}, settings).value(), ::testing::SizeIs(3));
}

TEST(StablePick, ReleasesFirstThenNightliesForOldSelections) {
  EXPECT_EQ(stable_pick({"v0.3.0", "v0.10.0", n1}, std::nullopt), "v0.10.0");
  EXPECT_EQ(stable_pick({"v0.2.97", n1, n2}, std::string("v0.2.97")), n2);
  EXPECT_EQ(stable_pick({n1, n2}, std::nullopt), n2);
  EXPECT_EQ(stable_pick({n1, n2}, n1), n1);
}

}  // namespace
}  // namespace corvane::instances
