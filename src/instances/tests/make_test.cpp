#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "backend/settings_file.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "instances/identity.hpp"
#include "instances/lookup.hpp"
#include "instances/make.hpp"
#include "instances/storage_hooks.hpp"
#include "instances/tests/pack_fixtures.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test_packs::ported_json;
using test::read_file;
using test::write_file;

class MakeInstance : public test::HomeTest {
 protected:
  std::expected<Instance, std::string> make(std::string_view name, const std::optional<Instance>& copy_of = {},
                                            const std::optional<std::string>& minecraft = {}) {
    return make_instance(home.game_home(), home.launcher_home(), name, copy_of, minecraft);
  }
  Store stored() { return read_instances_json(home.launcher_home()).value(); }
  std::vector<std::string> instance_entries() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.game_home() / "instances", ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Names made one after another: folder names, keys and refusals.
TEST_F(MakeInstance, NamesAndFolderNames) {
  struct Case {
    std::string name;
    std::string key_or_error;
    bool made;
  };
  for (const Case& c : std::vector<Case>{
           {"  My World!  ", "my-world", true},
           {"My World?", "my-world-2", true},
           {"MY WORLD!", "There is already an instance called MY WORLD!. Choose another name.", false},
           {"Corvane", "There is already an instance called Corvane. Choose another name.", false},
           {"Corvane!", "corvane-2", true},
           {"?!*", "pack", true},
           {"Été 2024", "t-2024", true},
           {"survival", "survival", true},
           {"   ", "An instance needs a name.", false},
       }) {
    auto made = make(c.name);
    if (c.made) {
      ASSERT_TRUE(made) << c.name << ": " << made.error();
      EXPECT_EQ(made->key, c.key_or_error) << c.name;
      EXPECT_EQ(made->name, std::string(text::trim(c.name)));
      EXPECT_TRUE(fs::is_directory(home.game_home() / "instances" / c.key_or_error)) << c.name;
    } else {
      ASSERT_FALSE(made) << c.name;
      EXPECT_EQ(made.error(), c.key_or_error);
    }
  }
  // A display name equal to its folder name is not stored; the others are.
  auto store = stored();
  EXPECT_EQ(store.instances.at("survival").name, std::nullopt);
  EXPECT_EQ(store.instances.at("my-world").name, "My World!");
  EXPECT_EQ(store.instances.at("corvane-2").name, "Corvane!");
  EXPECT_THAT(instance_entries(),
              ::testing::ElementsAre("corvane-2", "my-world", "my-world-2", "pack", "survival", "t-2024"));
}

TEST_F(MakeInstance, FolderNameRuleAndFreeCandidates) {
  EXPECT_EQ(folder_name_of("My  World!!2"), "my-world-2");
  EXPECT_EQ(folder_name_of("-_-"), "pack");
  fs::create_directories(home.game_home() / "instances" / "a");
  fs::create_symlink("nowhere", home.game_home() / "instances" / "a-2");  // dangling, still taken
  std::uint32_t counter = 1;
  EXPECT_EQ(free_folder_name(counter, home.game_home(), "a"), "a-3");
  EXPECT_EQ(free_folder_name(counter, home.game_home(), "a"), "a-4");
  counter = 1;
  EXPECT_EQ(free_folder_name(counter, home.game_home(), "corvane"), "corvane-2");
}

TEST_F(MakeInstance, NewInstanceGetsThePlayersOptionsAndJavaOneGetsItsVersion) {
  write_file(home.game_home() / "options.txt", "fov:90");
  write_file(home.game_home() / "saves" / "w" / "level.dat", "x");
  auto plain = make("Plain");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(read_file(plain->game_folder / "options.txt"), "fov:90");
  EXPECT_FALSE(fs::exists(plain->game_folder / "corvane-player.txt"));
  EXPECT_FALSE(fs::exists(plain->game_folder / "saves"));

  auto java = make("Old Times", std::nullopt, std::string("1.8.9"));
  ASSERT_TRUE(java) << java.error();
  ASSERT_TRUE(java->java);
  EXPECT_EQ(java->java->minecraft, "1.8.9");
  EXPECT_FALSE(fs::exists(java->game_folder / "options.txt"));
}

TEST_F(MakeInstance, CopyLeavesOutTheLaunchersEntriesAndKeepsLinksAsLinks) {
  auto game = home.game_home();
  write_file(game / "options.txt", "fov:70");
  write_file(game / "saves" / "w" / "level.dat", "world");
  write_file(game / "outside" / "secret.txt", "not to be copied through a link");
  fs::create_directory_symlink(game / "outside", game / "saves" / "linked");
  fs::create_symlink(game / "outside" / "secret.txt", game / "top-link.txt");
  for (const char* skipped : {"logs", "ports", "sessions", "mod-browser", "corvane-packs", "crash-reports",
                              ".corvane-cache", "server-terrain"}) {
    write_file(game / skipped / "x", "skip");
  }
  write_file(game / ".corvane-instance-id", std::string(16, 'i'));
  write_file(game / "logs.txt", "a file near a skipped name is copied");

  auto list = read_store_view(game, home.launcher_home()).value().list;
  auto copied = make("Copy", list.front());
  ASSERT_TRUE(copied) << copied.error();
  auto to = copied->game_folder;
  EXPECT_EQ(read_file(to / "options.txt"), "fov:70");
  EXPECT_EQ(read_file(to / "saves" / "w" / "level.dat"), "world");
  EXPECT_EQ(read_file(to / "logs.txt"), "a file near a skipped name is copied");
  ASSERT_TRUE(fs::is_symlink(to / "saves" / "linked"));
  EXPECT_EQ(fs::read_symlink(to / "saves" / "linked"), game / "outside");
  ASSERT_TRUE(fs::is_symlink(to / "top-link.txt"));
  for (const char* skipped : {"logs", "ports", "sessions", "instances", "mod-browser", "corvane-packs", "crash-reports",
                              ".corvane-cache", "server-terrain", ".corvane-instance-id"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(to / skipped))) << skipped;
  }
}

TEST_F(MakeInstance, CopyTakesIconGroupAndJavaAndRefusesPacks) {
  fs::create_directories(home.game_home() / "instances" / "base");
  Store store;
  Meta base;
  base.icon = Icon{Icon::Variant::colour, "#112233"};
  base.group = "Mods";
  base.java = JavaGame{};
  base.java->minecraft = "1.20.1";
  base.java->memory_mb = 4096;
  base.version = "v1.0.0";
  store.instances["base"] = base;
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));

  auto source = find_in(read_store_view(home.game_home(), home.launcher_home()).value().list, "base").value();
  auto copy = make("Base Copy", source);
  ASSERT_TRUE(copy) << copy.error();
  auto record = stored().instances.at("base-copy");
  EXPECT_EQ(record.icon, base.icon);
  EXPECT_EQ(record.group, base.group);
  EXPECT_EQ(record.java, base.java);
  EXPECT_EQ(record.version, std::nullopt);

  Instance port = source;
  port.kind = InstanceKind::Port;
  port.name = "Big Pack";
  auto refused = make("Pack Copy", port);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Big Pack plays its pack's mods: import the pack again for a second copy.");
  EXPECT_FALSE(fs::exists(home.game_home() / "instances" / "pack-copy"));
}

TEST_F(MakeInstance, AFailedCopyLeavesNoFolderAndNoRecord) {
  Instance gone;
  gone.key = "gone";
  gone.name = "Gone";
  gone.kind = InstanceKind::Folder;
  gone.folder = gone.game_folder = home.root() / "no-such-folder";
  auto failed = make("Broken", gone);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(
      failed.error().starts_with("Could not make " + (home.game_home() / "instances" / "broken").string() + ": "))
      << failed.error();
  EXPECT_THAT(instance_entries(), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(home.launcher_home() / "instances.json"));
}

// A record whose folder is away (renamed, unmounted) keeps its key: the new instance takes
// the next name, and the old settings wait for their folder.
TEST_F(MakeInstance, NeverTakesTheKeyOfARecordWhoseFolderIsAway) {
  Store store;
  store.instances["survival"].group = "Kept";
  store.instances["empty"] = Meta{};  // holds nothing to keep
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));
  auto made = make("Survival!");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->key, "survival-2");
  EXPECT_EQ(stored().instances.at("survival").group, "Kept");
  auto empty = make("Empty");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->key, "empty");
}

TEST_F(MakeInstance, LeftoverStagingOfAGoneProcessIsSweptAndNeverListed) {
  auto leftover = home.game_home() / "instances" / ".corvane-new:999999999-abc";
  write_file(leftover / "x", "half a copy");
  auto made = make("Fresh");
  ASSERT_TRUE(made) << made.error();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_THAT(instance_entries(), ::testing::ElementsAre("fresh"));
}

// Two makers of one name at once: one instance and one duplicate message.
TEST_F(MakeInstance, TwoMakersOfOneNameEndWithOneInstance) {
  std::expected<Instance, std::string> first = std::unexpected(std::string()), second = first;
  std::thread a([&] { first = make("Twin"); });
  std::thread b([&] { second = make("twin"); });
  a.join();
  b.join();
  EXPECT_NE(first.has_value(), second.has_value());
  const auto& refused = first ? second : first;
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), ::testing::HasSubstr("There is already an instance called"));
  EXPECT_THAT(instance_entries(), ::testing::ElementsAre("twin"));
  EXPECT_EQ(stored().instances.size(), 1u);
}

TEST_F(MakeInstance, TheFormsBuildChoiceIsCheckedAndStored) {
  test::write_file(home.launcher_home() / "versions" / "v1.0.0" / ".installed", "");
  auto form = [&](std::string name, std::optional<std::string> tag) {
    MakeRequest request{std::move(name), std::nullopt, std::nullopt,
                        VersionChoice{std::move(tag), std::string("v0.9.0"), Channel::stable}};
    return make_instance_in(home.game_home(), home.launcher_home(), request);
  };
  auto gone = form("Gone", "v0.5.0");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "v0.5.0 is no longer on this computer.");
  EXPECT_THAT(instance_entries(), ::testing::IsEmpty());

  // The tag the form showed as current needs no check.
  for (const char* tag : {"v1.0.0", "v0.9.0"}) {
    auto made = form(std::string("Pinned ") + tag, std::string(tag));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->version, tag);
    EXPECT_EQ(made->channel, Channel::stable);
  }
}

// Stands in for the storage inventory: its sentence and the clean-ups it was asked for.
struct RecordingStorage final : StorageSide {
  int* cleanups;
  explicit RecordingStorage(int* count) : cleanups(count) {}
  std::string error_text(const run_leases::LeaseError& error) override { return "storage: " + error.detail; }
  void start_cleanup() override { ++*cleanups; }
  void wait_for_cleanups() override {}
};

class WithStorageSide : public MakeInstance {
 protected:
  int cleanups = 0;
  void SetUp() override { set_storage_side(std::make_unique<RecordingStorage>(&cleanups)); }
  void TearDown() override { set_storage_side(nullptr); }
};

TEST_F(WithStorageSide, AFailedLeaseCheckKeepsTheFolderAndAnswersWithTheStorageText) {
  // The lease root cannot open: a file stands where its folder belongs.
  write_file(home.launcher_home() / "run-leases", "x");
  auto refused = make("Checked");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("storage: ")) << refused.error();
  EXPECT_TRUE(fs::is_directory(home.game_home() / "instances" / "checked"));
  EXPECT_FALSE(stored().instances.contains("checked"));
  EXPECT_EQ(cleanups, 0);
}

TEST_F(WithStorageSide, OnlyADeleteThatWentThroughStartsTheCleanUp) {
  test::TempDir trash;
  test::ScopedEnv plain_trash("CORVANE_LAUNCHER_TRASH", trash.path().string());
  ASSERT_TRUE(make("Short Lived"));
  EXPECT_FALSE(delete_instance_in(home.game_home(), home.launcher_home(), "nothing"));
  EXPECT_EQ(cleanups, 0);
  ASSERT_TRUE(delete_instance_in(home.game_home(), home.launcher_home(), "Short Lived"));
  EXPECT_EQ(cleanups, 1);
}

class DeleteInstance : public MakeInstance {};

TEST_F(DeleteInstance, GoesToTheFreedesktopTrashAndClearsTheSelection) {
  test::ScopedEnv no_plain_trash("CORVANE_LAUNCHER_TRASH", std::nullopt);
  auto made = make("Doomed World");
  ASSERT_TRUE(made) << made.error();
  write_file(made->game_folder / "saves" / "a.txt", "a");
  Settings settings;
  settings.instance = made->key;
  ASSERT_TRUE(settings_file::save(settings));

  auto deleted = delete_instance_in(home.game_home(), home.launcher_home(), "doomed world");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->instance.key, "doomed-world");
  EXPECT_TRUE(deleted->selection_saved);
  EXPECT_FALSE(fs::exists(made->game_folder));
  EXPECT_FALSE(stored().instances.contains("doomed-world"));
  EXPECT_EQ(settings_file::load().instance, std::nullopt);

  auto trash = home.root() / "xdg-data" / "Trash";
  EXPECT_EQ(read_file(trash / "files" / "doomed-world" / "saves" / "a.txt"), "a");
  std::istringstream info(read_file(trash / "info" / "doomed-world.trashinfo"));
  std::string header, path_line, date_line;
  std::getline(info, header);
  std::getline(info, path_line);
  std::getline(info, date_line);
  EXPECT_EQ(header, "[Trash Info]");
  EXPECT_EQ(path_line, "Path=" + made->game_folder.string());
  EXPECT_THAT(date_line, ::testing::MatchesRegex("DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"));
}

TEST_F(DeleteInstance, RefusesTheGameHomeAndUnknownNames) {
  auto own = delete_instance_in(home.game_home(), home.launcher_home(), "Corvane");
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), "Corvane is the game's own folder: it can't be deleted.");
  EXPECT_FALSE(delete_instance_in(home.game_home(), home.launcher_home(), "nothing"));
}

TEST_F(DeleteInstance, RefusedWhileARunningGameHoldsTheFolder) {
  test::TempDir trash;
  test::ScopedEnv plain_trash("CORVANE_LAUNCHER_TRASH", trash.path().string());
  auto made = make("Busy");
  ASSERT_TRUE(made) << made.error();
  {
    test::BackgroundProcess game(test::lease_helper_path(), {},
                                 {{"CORVANE_TEST_HELPER", "hold"},
                                  {"HELPER_ROOT", home.launcher_home().string()},
                                  {"HELPER_FOLDER", made->game_folder.string()}});
    ASSERT_TRUE(game.wait_for_line("ready"));
    auto refused = delete_instance_in(home.game_home(), home.launcher_home(), "Busy");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Busy is in use by a running game. Close the game, then delete it.");
    EXPECT_TRUE(fs::is_directory(made->game_folder));
    EXPECT_TRUE(stored().instances.contains("busy"));
  }
  // Once the game is gone the same delete goes through.
  auto deleted = delete_instance_in(home.game_home(), home.launcher_home(), "Busy");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_TRUE(fs::is_directory(trash.path() / "busy"));
}

TEST_F(DeleteInstance, APortedPackGoesWithItsFolderAndRecord) {
  test::TempDir trash;
  test::ScopedEnv plain_trash("CORVANE_LAUNCHER_TRASH", trash.path().string());
  auto pack = home.game_home() / "ports" / "big-pack";
  write_file(pack / "pack.json", ported_json("Big Pack"));
  Store store;
  store.instances["port:big-pack"].group = "Packs";
  ASSERT_TRUE(write_instances_json(home.launcher_home(), store));

  auto deleted = delete_instance_in(home.game_home(), home.launcher_home(), "Big Pack");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->instance.key, "port:big-pack");
  EXPECT_FALSE(fs::exists(pack));
  EXPECT_TRUE(fs::exists(trash.path() / "big-pack" / "pack.json"));
  EXPECT_FALSE(stored().instances.contains("port:big-pack"));
}

TEST_F(DeleteInstance, TrashFailureChangesNothing) {
  test::TempDir trash;
  write_file(trash.path() / "file", "x");
  test::ScopedEnv blocked("CORVANE_LAUNCHER_TRASH", (trash.path() / "file" / "inside").string());
  auto made = make("Stuck");
  ASSERT_TRUE(made) << made.error();
  auto refused = delete_instance_in(home.game_home(), home.launcher_home(), "Stuck");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Stuck could not go to the Trash: ")) << refused.error();
  EXPECT_TRUE(fs::is_directory(made->game_folder));
  EXPECT_TRUE(stored().instances.contains("stuck"));
}

}  // namespace
}  // namespace corvane::instances
