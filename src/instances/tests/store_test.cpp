#include "instances/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "corvane/test/temp_home.hpp"
#include "instances/tests/pack_fixtures.hpp"
#include "backend/data_location.hpp"
#include "instances/lookup.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test_packs::installed_json;
using test_packs::ported_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::read_file;
using test::write_file;

class InstanceStore : public test::HomeTest {
 protected:
  fs::path game() const { return home.game_home(); }
  fs::path store_file() const { return home.launcher_home() / "instances.json"; }
  void folder(const std::string& name) const { fs::create_directories(game() / "instances" / name); }
  void records(std::string_view text) const { write_file(store_file(), text); }
  static std::vector<std::string> keys(const std::vector<Instance>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.key);
    return out;
  }
  static const Instance& with_key(const std::vector<Instance>& list, std::string_view key) {
    for (const auto& i : list)
      if (i.key == key) return i;
    throw std::runtime_error("no instance " + std::string(key));
  }
  Store stored() const {
    auto store = read_instances_json(home.launcher_home());
    EXPECT_TRUE(store) << store.error();
    return store ? *store : Store{};
  }
};

TEST_F(InstanceStore, FirstStartGivesOnlyTheGameHome) {
  auto list = load_all();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].key, "corvane");
  EXPECT_EQ(list[0].name, "Corvane");
  EXPECT_EQ(list[0].kind, InstanceKind::Home);
  EXPECT_EQ(list[0].folder, game());
  EXPECT_EQ(list[0].game_folder, game());
  EXPECT_EQ(list[0].channel, Channel::nightly);
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(InstanceStore, FolderListingKeepsOnlyPlainFoldersThatCannotPassForOtherKeys) {
  auto none = list_instance_folders(game());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  for (const char* name : {"beta", "alpha", "corvane", "port:x", "pack:y", "a:b", "\xff\xfe"}) folder(name);
  fs::create_directories(game() / "elsewhere");
  fs::create_directory_symlink(game() / "elsewhere", game() / "instances" / "linked");
  write_file(game() / "instances" / "file.txt", "x");
  auto listed = list_instance_folders(game());
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_TRUE(*listed);
  EXPECT_THAT(**listed, ElementsAre("alpha", "beta"));

  fs::remove_all(game() / "instances");
  fs::create_directory_symlink(game() / "gone", game() / "instances");
  auto dangling = list_instance_folders(game());
  ASSERT_FALSE(dangling);
  EXPECT_THAT(dangling.error(), HasSubstr((game() / "instances").string()));
}

TEST_F(InstanceStore, ListOrderAndWhatEachEntryTakesFromItsRecord) {
  folder("b-folder");
  folder("a-folder");
  folder("c-folder");
  write_file(game() / "ports" / "p1" / "pack.json", ported_json("Port One"));
  write_file(game() / "ports" / "broken" / "pack.json", "{");
  write_file(game() / "corvane-packs" / "s1" / "pack.json", installed_json("shared", "Shared"));
  records(R"({"instances": {
    "corvane": {"name": "Home Base"},
    "b-folder": {"name": "beta", "group": "B", "channel": "stable"},
    "a-folder": {"name": "Alpha", "java_kept": {"minecraft": "1.20"}},
    "c-folder": {"name": "alpha2", "group": "A", "java": {"minecraft": "1.21"}, "last_played": 60},
    "port:p1": {"group": "B"}
  }})");
  auto list = load_all();
  EXPECT_THAT(keys(list), ElementsAre("corvane", "a-folder", "pack:shared", "c-folder", "b-folder", "port:p1"));
  EXPECT_EQ(list[0].name, "Home Base");
  const auto& alpha = with_key(list, "a-folder");
  EXPECT_FALSE(alpha.java);  // java_kept is not the instance's Java
  EXPECT_EQ(alpha.folder, game() / "instances" / "a-folder");
  EXPECT_EQ(alpha.game_folder, alpha.folder);
  EXPECT_EQ(with_key(list, "b-folder").channel, Channel::stable);
  const auto& c = with_key(list, "c-folder");
  EXPECT_EQ(c.java->minecraft, "1.21");
  EXPECT_EQ(c.last_played, std::chrono::system_clock::time_point(std::chrono::seconds(60)));
  const auto& port = with_key(list, "port:p1");
  EXPECT_EQ(port.kind, InstanceKind::Port);
  EXPECT_EQ(port.name, "Port One");
  EXPECT_EQ(port.game_folder, game() / "ports" / "p1" / "home");
  EXPECT_TRUE(port.from_pack());
  EXPECT_EQ(with_key(list, "pack:shared").name, "Shared");
}

TEST_F(InstanceStore, NamesSortByUnicodeLowerCase) {
  folder("one");
  folder("two");
  records(R"({"instances": {"one": {"name": "\u00c9clair"}, "two": {"name": "\u00e9b"}}})");
  EXPECT_THAT(keys(load_all()), ElementsAre("corvane", "two", "one"));
}

TEST_F(InstanceStore, FolderMovedAwayAndBackKeepsItsRecord) {
  folder("survival");
  records(R"({"instances": {"survival": {"name": "Survival", "group": "G", "played_secs": 50}, "gone": {"name": "x"}}})");
  const auto before = read_file(store_file());
  fs::rename(game() / "instances" / "survival", game() / "moved-away");
  auto away = load_all();
  EXPECT_THAT(keys(away), ElementsAre("corvane"));
  ASSERT_TRUE(load_all_checked());
  // An edit of another instance keeps the records of missing folders too.
  ASSERT_TRUE(edit_under_lock("corvane", edits::set_group(std::string("H"))));
  EXPECT_TRUE(stored().instances.contains("survival"));
  EXPECT_TRUE(stored().instances.contains("gone"));

  fs::rename(game() / "moved-away", game() / "instances" / "survival");
  auto back = load_all();
  const auto& survival = with_key(back, "survival");
  EXPECT_EQ(survival.name, "Survival");
  EXPECT_EQ(survival.group, "G");
  EXPECT_EQ(survival.played_secs, 50u);
  EXPECT_NE(before, read_file(store_file()));  // only the home's group changed
}

TEST_F(InstanceStore, UnreadableRecordShowsWithDefaultsAndOnlyItsEditsAreRefused) {
  folder("a");
  folder("b");
  records(R"({"instances": {"a": {"name": "A", "played_secs": "12"}, "b": {"name": "B"}}, "state": [1]})");
  auto list = load_all_checked();
  ASSERT_TRUE(list) << list.error();
  const auto& a = with_key(*list, "a");
  EXPECT_EQ(a.name, "a");
  ASSERT_TRUE(a.record_error);
  EXPECT_THAT(*a.record_error, HasSubstr("invalid type"));
  EXPECT_EQ(with_key(*list, "b").name, "B");

  auto refused = edit_under_lock("a", edits::set_group(std::string("G")));
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("cannot be read"));
  EXPECT_FALSE(record_play_time("a", 5));

  ASSERT_TRUE(edit_under_lock("B", edits::rename("Bee")));
  auto text = json::OrderedJson::parse(read_file(store_file()));
  EXPECT_EQ(text["instances"]["a"].dump(), R"({"name":"A","played_secs":"12"})");
  EXPECT_EQ(text["instances"]["b"]["name"], "Bee");
  EXPECT_EQ(text["state"].dump(), "[1]");
}

TEST_F(InstanceStore, UnknownMemberSurvivesAnEditOfAnotherInstance) {
  folder("a");
  folder("b");
  records(R"({"instances": {"a": {"future": {"x": [1, 2]}, "launch": {"later": true}}, "b": {}}})");
  ASSERT_TRUE(edit_under_lock("b", edits::rename("Bee")));
  auto text = json::OrderedJson::parse(read_file(store_file()));
  EXPECT_EQ(text["instances"]["a"].dump(), R"({"launch":{"later":true},"future":{"x":[1,2]}})");
}

struct RenameCase {
  const char* label;
  const char* reference;
  const char* new_name;
  const char* error;   // empty: accepted
  const char* stored;  // the name stored for the reference's key when accepted
};

TEST_F(InstanceStore, RenameChecksTheName) {
  folder("survival");
  folder("other");
  folder("umlaut");
  const char* initial =
      R"({"instances": {"survival": {"name": "Survival"}, "other": {"name": "Other"}, "umlaut": {"name": "\u00c4pfel"}}})";
  const RenameCase cases[] = {
      {"own name in other case", "survival", "survival", "", "survival"},
      {"another's name in other case", "survival", "OTHER",
       "There is already an instance called OTHER. Choose another name.", nullptr},
      {"the game home's name", "survival", "Corvane",
       "There is already an instance called Corvane. Choose another name.", nullptr},
      {"spaces only", "survival", "   ", "An instance needs a name.", nullptr},
      {"trimmed before storing and checking", "survival", " \u00a0Fresh  ", "", "Fresh"},
      {"trimmed name still taken", "survival", "  other ",
       "There is already an instance called other. Choose another name.", nullptr},
      {"non-ASCII case differs", "survival", "\u00e4pfel", "", "\u00e4pfel"},
      {"reference by display name", "  SURVIVAL ", "Renamed", "", "Renamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    records(initial);
    const auto before = read_file(store_file());
    auto renamed = rename_instance(c.reference, c.new_name);
    if (*c.error) {
      ASSERT_FALSE(renamed);
      EXPECT_EQ(renamed.error(), c.error);
      EXPECT_EQ(read_file(store_file()), before);
    } else {
      ASSERT_TRUE(renamed) << renamed.error();
      EXPECT_EQ(renamed->name, c.stored);
      EXPECT_EQ(stored().instances.at("survival").name, c.stored);
    }
  }
}

TEST_F(InstanceStore, EditsCreateTheRecordAndNormaliseIt) {
  folder("plain");
  folder("blank");
  records(R"({"instances": {"blank": {"name": "  "}}})");
  // No record yet: the edit creates one holding only what it set.
  ASSERT_TRUE(edit_under_lock("plain", edits::set_group(std::string("  Team  "))));
  EXPECT_EQ(json::OrderedJson::parse(read_file(store_file()))["instances"]["plain"].dump(), R"({"group":"Team"})");
  auto cleared = edit_under_lock("plain", edits::set_group(std::string(" ")));
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->group);
  // A stored blank name blocks every edit of that instance until it is renamed.
  auto blocked = edit_under_lock("blank", edits::set_icon(Icon{Icon::Variant::texture, "stone"}));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "An instance needs a name.");
  ASSERT_TRUE(edit_under_lock("blank", edits::rename("Named")));
}

TEST_F(InstanceStore, JavaAndHookEdits) {
  folder("j");
  records(R"({"instances": {"j": {"java": {"minecraft": "1.21", "home": "/old", "jvm_args": "-Xss1M", "window": [1, 2]},
                                 "launch": {"wrapper": "nice", "env": {"A": "1"}}}}})");
  auto java = edit_under_lock("j", edits::set_java({.automatic_java = true,
                                                    .home = fs::path("/jdk"),
                                                    .memory_mb = 2048,
                                                    .jvm_args = std::string("  "),
                                                    .window = std::optional<WindowSize>()}));
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(java->java->home, fs::path("/jdk"));
  EXPECT_EQ(java->java->memory_mb, 2048u);
  EXPECT_EQ(java->java->jvm_args, "");
  EXPECT_FALSE(java->java->window);
  auto untouched = edit_under_lock("j", edits::set_java({}));
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->java->home, fs::path("/jdk"));

  auto hooks = edit_under_lock("j", edits::set_hooks({.pre_launch = std::string("  echo hi  "),
                                                      .wrapper = std::string(" "),
                                                      .env = std::map<std::string, std::string>{{"B", "2"}},
                                                      .gamemode = true}));
  ASSERT_TRUE(hooks);
  EXPECT_EQ(hooks->launch.pre_launch, "echo hi");
  EXPECT_EQ(hooks->launch.wrapper, "");
  EXPECT_EQ(hooks->launch.env, (std::map<std::string, std::string>{{"B", "2"}}));
  ASSERT_TRUE(edit_under_lock("j", edits::set_hooks({.pre_launch = std::string(""),
                                                     .env = std::map<std::string, std::string>{},
                                                     .gamemode = false})));
  EXPECT_FALSE(json::OrderedJson::parse(read_file(store_file()))["instances"]["j"].contains("launch"));

  folder("corvane-client");
  auto loader = edit_under_lock("corvane-client", edits::set_loader(Loader{LoaderKind::forge, "47.2.0"}));
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->java->minecraft, "");
  EXPECT_EQ(loader->java->loader->kind, LoaderKind::forge);
  // The memory field changes nothing for an instance without Java settings.
  ASSERT_TRUE(edit_under_lock("corvane", edits::set_memory(1024)));
  EXPECT_FALSE(stored().instances.at("corvane").java);
}

TEST_F(InstanceStore, DestructiveLookupsNeverReachAPackThroughItsId) {
  write_file(game() / "ports" / "x" / "pack.json", ported_json("Ported"));
  auto exact = rename_instance("x", "New");
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error(), "No instance x: corvane-launcher instance list shows them");
  auto by_name = rename_instance("ported", "New");
  ASSERT_TRUE(by_name) << by_name.error();
  EXPECT_EQ(by_name->key, "port:x");
  auto loose = edit_under_lock("x", edits::set_group(std::string("G")));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->key, "port:x");
}

TEST_F(InstanceStore, SettingsSheetAndBuiltVersionPin) {
  folder("s");
  records(R"({"instances": {"s": {"name": "S", "java_kept": {"minecraft": "1.19", "memory_mb": 3000}}}})");
  edits::SettingsSheet sheet;
  sheet.game = JavaEdition{"1.21.4", std::nullopt};
  sheet.name = "S";
  sheet.java = edits::SettingsSheet::Java{"-Xmx", WindowSize{800, 600}, std::nullopt};
  sheet.version = edits::SettingsSheet::Version{std::string("v2"), Channel::stable};
  int checked = 0;
  auto saved = edit_under_lock("s", edits::apply_sheet(sheet),
                               {.check = [&](const Meta& before, const Meta& after) -> std::expected<void, std::string> {
                                  ++checked;
                                  EXPECT_FALSE(before.version);
                                  EXPECT_EQ(after.version, "v2");
                                  return {};
                                }});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(saved->java->minecraft, "1.21.4");
  EXPECT_EQ(saved->java->memory_mb, 3000u);  // from the kept settings
  EXPECT_EQ(saved->java->window, (WindowSize{800, 600}));
  EXPECT_FALSE(stored().instances.at("s").java_kept);

  auto refused = edit_under_lock("s", edits::set_group(std::string("G")),
                                 {.check = [](const Meta&, const Meta&) -> std::expected<void, std::string> {
                                    return std::unexpected(std::string("v3 is no longer on this computer."));
                                  }});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(stored().instances.at("s").group);

  // The user pinned another version during the build: the pin stays.
  Instance started = *saved;
  started.version.reset();
  ASSERT_TRUE(edit_under_lock("s", edits::pin_built_version(started, "v9")));
  EXPECT_EQ(stored().instances.at("s").version, "v2");
  ASSERT_TRUE(edit_under_lock("s", edits::pin_built_version(*saved, "v9")));
  EXPECT_EQ(stored().instances.at("s").version, "v9");
}

TEST_F(InstanceStore, ExtraLockIsTakenAfterTheStoreLockAndItsRefusalWritesNothing) {
  folder("n");
  auto refused = edit_under_lock("n", edits::set_native_profile(),
                                 {.extra_lock = []() -> std::expected<std::shared_ptr<void>, std::string> {
                                    // The store lock is held by now.
                                    EXPECT_FALSE(lock_store(data_location::launcher_home(), LockWait::no_wait));
                                    return std::unexpected(std::string("Corvane's mirror catalog changed during the build."));
                                  }});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Corvane's mirror catalog changed during the build.");
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(InstanceStore, RecordPlayTimeAddsSaturatesAndStamps) {
  records(R"({"instances": {"k": {"played_secs": 18446744073709551610}}})");
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  ASSERT_TRUE(record_play_time_in(home.launcher_home(), "k", 100, now));
  ASSERT_TRUE(record_play_time_in(home.launcher_home(), "new", 30, now));
  auto store = stored();
  EXPECT_EQ(store.instances.at("k").played_secs, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(store.instances.at("k").last_played, 1700000000u);
  EXPECT_EQ(store.instances.at("new").played_secs, 30u);
  ASSERT_TRUE(record_play_time_in(home.launcher_home(), "new", 1,
                                  std::chrono::system_clock::time_point(std::chrono::seconds(-5))));
  EXPECT_FALSE(stored().instances.at("new").last_played);
}

TEST_F(InstanceStore, LockWithoutWaitingIsRefusedWhileHeld) {
  auto held = lock_store(home.launcher_home() / "deeper");
  ASSERT_TRUE(held) << held.error();
  auto refused = lock_store(home.launcher_home() / "deeper", LockWait::no_wait);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("Could not lock"));
  held->release();
  EXPECT_TRUE(lock_store(home.launcher_home() / "deeper", LockWait::no_wait));
}

TEST_F(InstanceStore, PlainSubfolderEntriesRefuseLinks) {
  folder("a");
  auto entries = plain_subfolder_entries(game(), "instances");
  ASSERT_TRUE(entries);
  EXPECT_THAT(*entries, ElementsAre(game() / "instances" / "a"));
  EXPECT_FALSE(plain_subfolder_entries(game(), "ports"));
  fs::create_directory_symlink(game() / "instances", game() / "linked");
  EXPECT_FALSE(plain_subfolder_entries(game(), "linked"));
  fs::create_directory_symlink(game(), home.root() / "game-link");
  EXPECT_FALSE(plain_subfolder_entries(home.root() / "game-link", "instances"));
}

TEST(GameChoice, SwitchesKeepTheJavaSettingsAside) {
  JavaGame settings{.minecraft = "1.20", .home = fs::path("/jdk"), .memory_mb = 4096, .jvm_args = "-X", .window = WindowSize{1, 2}};
  settings.loader = Loader{LoaderKind::fabric, "0.1"};

  Meta to_corvane;
  to_corvane.java = settings;
  to_corvane.java_kept = JavaGame{.minecraft = "old"};
  apply_game_choice(CorvaneClient{}, to_corvane);
  EXPECT_FALSE(to_corvane.java);
  EXPECT_EQ(to_corvane.java_kept, settings);

  Meta nothing_to_keep;
  apply_game_choice(CorvaneClient{}, nothing_to_keep);
  EXPECT_EQ(nothing_to_keep, Meta{});

  const JavaEdition choice{"1.21", Loader{LoaderKind::quilt, "0.2"}};
  for (int from : {0, 1, 2}) {
    SCOPED_TRACE(from);
    Meta meta;
    if (from == 0) meta.java = settings;
    if (from == 1) meta.java_kept = settings;
    apply_game_choice(choice, meta);
    ASSERT_TRUE(meta.java);
    EXPECT_FALSE(meta.java_kept);
    EXPECT_EQ(meta.java->minecraft, "1.21");
    EXPECT_EQ(meta.java->loader, choice.loader);
    if (from == 2) {
      EXPECT_FALSE(meta.java->home || meta.java->memory_mb || meta.java->window);
      EXPECT_EQ(meta.java->jvm_args, "");
    } else {
      EXPECT_EQ(meta.java->home, settings.home);
      EXPECT_EQ(meta.java->memory_mb, settings.memory_mb);
      EXPECT_EQ(meta.java->window, settings.window);
      EXPECT_EQ(meta.java->jvm_args, "-X");
    }
  }
}

}  // namespace
}  // namespace corvane::instances
