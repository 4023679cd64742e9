// The storage inventory on real trees: the scan, measuring, last use, removal under run
// leases, and the clean-up's choice.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "run_leases/run_leases.hpp"
#include "storage_inventory/inventory.hpp"

namespace corvane::storage {
namespace {

namespace fs = std::filesystem;
namespace inv = inventory;
using test::write_file;
using K = StorageError::Kind;
using C = StorageCategory;
using Time = std::chrono::system_clock::time_point;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Inventory : public test::HomeTest {
 protected:
  fs::path build() const { return fs::canonical(home.launcher_home()); }
  void SetUp() override { fs::create_directories(home.launcher_home()); }

  std::vector<std::string> relative_paths(const std::vector<CacheEntry>& entries) const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.relative_path.generic_string());
    return out;
  }
  std::vector<CacheEntry> scanned() {
    auto entries = inv::scan(build());
    EXPECT_TRUE(entries) << (entries ? "" : inv::error_text(entries.error()));
    return entries ? *entries : std::vector<CacheEntry>{};
  }
  const CacheEntry* find(const std::vector<CacheEntry>& entries, std::string_view relative) {
    for (const auto& e : entries) {
      if (e.relative_path.generic_string() == relative) return &e;
    }
    return nullptr;
  }
  static void set_modified(const fs::path& path, std::int64_t seconds_ago) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(now).count() - seconds_ago;
    struct timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  run_leases::LeaseRootRef registry() {
    auto root = run_leases::open_root(home.launcher_home());
    EXPECT_TRUE(root);
    return *root;
  }
  std::map<std::string, std::optional<std::string>> helper_env(const char* mode, const fs::path& folder) {
    auto env = home.environment();
    env["CORVANE_TEST_HELPER"] = mode;
    env["HELPER_ROOT"] = home.launcher_home().string();
    env["HELPER_FOLDER"] = folder.string();
    return env;
  }
};

TEST_F(Inventory, AnEmptyHomeGivesTheFixedEntriesInOrder) {
  auto entries = scanned();
  EXPECT_THAT(relative_paths(entries),
              ElementsAre("native/server-builds", "cargo", "tmp", "native/built.json", "native/internals.json",
                          "native/build.log", "native/catalog.partial", "cache/github", "mod-browser", "profile-heads"));
  auto usage = inv::measure_all(entries);
  ASSERT_TRUE(usage);
  EXPECT_EQ(inv::total_bytes(*usage), 0u);
}

TEST_F(Inventory, ScanListsChildrenAndTargetFoldersButNoMarkersOrLocks) {
  const fs::path b = build();
  fs::create_directories(b / "native/source/foo");
  fs::create_directories(b / "native/source/.last-used");
  write_file(b / "native/source/.foo.last-used", "");
  fs::create_directories(b / "native/target/x86_64-pc-windows-gnu/release");
  write_file(b / "native/target/x86_64-pc-windows-gnu/.cargo-lock", "");
  fs::create_directories(b / "native/target/release");
  write_file(b / "native/target/.cargo-lock", "");
  fs::create_directories(b / "rust/1.99.1-x86_64-pc-windows-gnu");
  auto entries = scanned();
  const auto paths = relative_paths(entries);
  for (const char* present : {"native/source/foo", "native/target/x86_64-pc-windows-gnu/release",
                              "native/target/release", "rust/1.99.1-x86_64-pc-windows-gnu"}) {
    EXPECT_THAT(paths, ::testing::Contains(present));
  }
  for (const char* absent : {"native/source/.last-used", "native/source/.foo.last-used",
                             "native/target/x86_64-pc-windows-gnu", "native/target/.cargo-lock",
                             "native/target/x86_64-pc-windows-gnu/.cargo-lock"}) {
    EXPECT_THAT(paths, ::testing::Not(::testing::Contains(absent)));
  }
  EXPECT_EQ(find(entries, "rust/1.99.1-x86_64-pc-windows-gnu")->category, C::RustCompiler);
}

TEST_F(Inventory, LinksFailTheScanExceptAmongVersions) {
  test::TempDir outside;
  const fs::path b = build();
  fs::create_directories(b / "versions");
  fs::create_directory_symlink(outside.path(), b / "versions/linked");
  EXPECT_TRUE(inv::scan(b));

  fs::create_directories(b / "native/target");
  fs::create_directory_symlink(outside.path(), b / "native/target/debug");
  auto failed = inv::scan(b);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, K::unexpected_entry);
  EXPECT_EQ(inv::error_text(failed.error()),
            "Refusing native cache cleanup at an unexpected file or link: " + (b / "native/target/debug").string());
}

TEST_F(Inventory, UnfinishedVersionFoldersAreEntriesOnlyWhenNoInstallCanOwnThem) {
  const fs::path v = build() / "versions";
  fs::create_directories(v / "old");
  fs::create_directories(v / "young");
  fs::create_directories(v / "done");
  write_file(v / "done/.installed", "");
  fs::create_directories(v / ".trash-1");
  set_modified(v / "old", 7200);
  set_modified(v / "done", 7200);
  set_modified(v / ".trash-1", 7200);
  auto entries = scanned();
  EXPECT_NE(find(entries, "versions/old"), nullptr);
  EXPECT_EQ(find(entries, "versions/young"), nullptr);
  EXPECT_EQ(find(entries, "versions/done"), nullptr);
  EXPECT_EQ(find(entries, "versions/.trash-1"), nullptr);
  ASSERT_NE(find(entries, ".trash-1"), nullptr);
  EXPECT_EQ(find(entries, ".trash-1")->category, C::OtherCaches);

  // An install in progress holds the publication lock: no unfinished folder is an entry.
  auto install = run_leases::acquire_install_lock();
  ASSERT_TRUE(install);
  EXPECT_EQ(find(scanned(), "versions/old"), nullptr);
  auto kept = inv::remove_entry(*find(entries, "versions/old"), registry());
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->kept) << "an install that started after the scan keeps it too";
  EXPECT_EQ(kept->kept->kind, K::busy);
  EXPECT_TRUE(fs::exists(v / "old"));
}

TEST_F(Inventory, ANativeBuildIsSpareOnlyWhenItsUsersAreKnown) {
  const fs::path v = build() / "versions";
  for (const char* tag : {"native-2026-01-01", "native-2026-02-02", "native"}) {
    fs::create_directories(v / tag);
    write_file(v / tag / ".installed", "");
  }
  fs::create_directories(home.game_home() / "instances/x");
  write_file(home.launcher_home() / "instances.json",
             R"({"instances": {"x": {"version": "native-2026-02-02"}, "corvane": {"version": "v1"}}})");
  auto entries = scanned();
  EXPECT_NE(find(entries, "versions/native-2026-01-01"), nullptr);
  EXPECT_EQ(find(entries, "versions/native-2026-02-02"), nullptr) << "an instance plays it";
  EXPECT_EQ(find(entries, "versions/native"), nullptr);

  // Unreadable instances: nobody can say the build is unused.
  write_file(home.launcher_home() / "instances.json", "{");
  EXPECT_EQ(find(scanned(), "versions/native-2026-01-01"), nullptr);
}

TEST_F(Inventory, ABuildAnInstancePlaysIsKeptWithItsName) {
  const fs::path v = build() / "versions";
  fs::create_directories(v / "native-1");
  write_file(v / "native-1/.installed", "");
  fs::create_directories(home.game_home() / "instances/x");
  write_file(home.launcher_home() / "instances.json",
             R"({"instances": {"x": {"name": "Survival", "version": "native-1"}, "corvane": {"version": "v1"}}})");
  auto root = std::make_shared<CacheRoot>(CacheRoot{build(), nullptr});
  auto opened = platform::open_folder(build());
  ASSERT_TRUE(opened);
  root->handle = std::make_shared<platform::Fd>(std::move(*opened));
  auto entry = inv::make_entry(root, "versions/native-1", C::SpareGameBuilds);
  ASSERT_TRUE(entry);
  auto kept = inv::remove_entry(*entry, registry());
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->kept);
  EXPECT_EQ(inv::error_text(*kept->kept), "In use by Survival. Pick another version for it first.");
  EXPECT_TRUE(fs::exists(v / "native-1/.installed"));

  write_file(v / "native-2/.installed", "");
  write_file(v / "native-2/native-mods.json", R"({"base": "native-3", "deep": [[[[[[]]]]]]})");
  fs::create_directories(v / "native-3");
  write_file(v / "native-3/.installed", "");
  set_modified(v / "native-3", 7200);
  auto entries = scanned();
  EXPECT_EQ(find(entries, "versions/native-3"), nullptr) << "another build is made from it";
  EXPECT_NE(find(entries, "versions/native-2"), nullptr);
}

TEST_F(Inventory, InstanceLogsKeepTheNewestAndAnythingYoungerThanTwoWeeks) {
  const fs::path logs = home.game_home() / "logs";
  write_file(logs / "latest.log", "now");
  write_file(logs / "old.log.gz", "month");
  write_file(logs / "edge.log.gz", "edge");
  write_file(home.game_home() / "crash-reports/only.txt", "x");
  set_modified(logs / "old.log.gz", 30 * 86400);
  set_modified(logs / "edge.log.gz", 1209600 - 60);
  set_modified(home.game_home() / "crash-reports/only.txt", 60 * 86400);
  auto entries = scanned();
  ASSERT_NE(find(entries, "logs/old.log.gz"), nullptr);
  EXPECT_EQ(find(entries, "logs/old.log.gz")->data_root, fs::canonical(home.game_home()));
  EXPECT_EQ(find(entries, "logs/edge.log.gz"), nullptr);
  EXPECT_EQ(find(entries, "logs/latest.log"), nullptr);
  EXPECT_EQ(find(entries, "crash-reports/only.txt"), nullptr) << "the newest file of a folder stays";
  EXPECT_NE(find(entries, ".corvane-cache"), nullptr);
  EXPECT_TRUE(find(entries, ".corvane-cache")->tolerates_links);

  fs::create_directories(logs / "sub");
  auto failed = inv::scan(build());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (StorageError{K::unexpected_entry, (fs::canonical(logs) / "sub").string(), 0}));
}

TEST_F(Inventory, JarsAreEntriesOnlyWhenNoPackageCanNameThem) {
  write_file(home.game_home() / "jars/a.jar", "jar");
  write_file(home.game_home() / "jars/.last-used", "");
  EXPECT_NE(find(scanned(), "jars/a.jar"), nullptr);
  EXPECT_EQ(find(scanned(), "jars/.last-used"), nullptr);
  write_file(home.game_home() / "corvane-mods/pack.cmod", "?");
  EXPECT_EQ(find(scanned(), "jars/a.jar"), nullptr);
}

TEST(MarkerNames, Table) {
  struct Case {
    const char* name;
    bool marker;
  };
  for (const auto& c : std::vector<Case>{{".last-used", true},
                                         {".foo.last-used", true},
                                         {".a.last-used", true},
                                         {"foo.last-used", false},
                                         {".foo.last-use", false},
                                         {"last-used", false}}) {
    EXPECT_EQ(inv::is_marker_name(c.name), c.marker) << c.name;
  }
}

TEST_F(Inventory, MakeEntryRefusesClimbingAndAcceptsMissingSteps) {
  auto root = std::make_shared<CacheRoot>(CacheRoot{build(), nullptr});
  auto climbing = inv::make_entry(root, "native/../x", C::BuildFiles);
  ASSERT_FALSE(climbing);
  EXPECT_EQ(climbing.error(), (StorageError{K::unexpected_entry, "native/../x", 0}));
  auto missing = inv::make_entry(root, "native/missing/deeper", C::BuildFiles);
  ASSERT_TRUE(missing);
  auto usage = inv::measure_entry(*missing);
  ASSERT_TRUE(usage);
  EXPECT_TRUE(usage->empty());
}

TEST_F(Inventory, AHardLinkedFileCountsOnceInTheTotalAndInEachRow) {
  const fs::path b = build();
  write_file(b / "cache/github/big", std::string(64 * 1024, 'x'));
  fs::create_directories(b / "native/source/s");
  fs::create_hard_link(b / "cache/github/big", b / "native/source/s/big");
  auto entries = scanned();
  auto usage = inv::measure_all(entries);
  ASSERT_TRUE(usage);
  const auto build_files = inv::category_bytes(entries, *usage, C::BuildFiles);
  const auto other = inv::category_bytes(entries, *usage, C::OtherCaches);
  EXPECT_GE(build_files, 64u * 1024);
  EXPECT_GE(other, 64u * 1024);
  EXPECT_LT(inv::total_bytes(*usage), build_files + other);
}

TEST_F(Inventory, MeasuringSkipsLinksOnlyWhereTheyAreTolerated) {
  test::TempDir outside;
  write_file(outside.path() / "huge", std::string(1 << 20, 'x'));
  const fs::path game = fs::canonical(fs::path(home.game_home()).parent_path()) / "game";
  fs::create_directories(game / ".corvane-cache");
  fs::create_directory_symlink(outside.path(), game / ".corvane-cache/out");
  auto entries = scanned();
  auto usage = inv::measure_entry(*find(entries, ".corvane-cache"));
  ASSERT_TRUE(usage);
  EXPECT_LT(inv::usage_bytes(*usage), 1u << 20);

  fs::create_directories(build() / "cache/github");
  fs::create_directory_symlink(outside.path(), build() / "cache/github/out");
  auto refused = inv::measure_entry(*find(scanned(), "cache/github"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (StorageError{K::unexpected_entry, (build() / "cache/github/out").string(), 0}));
}

TEST_F(Inventory, MeasuringATreeDeeperThanAPathCanBeDoesNotRecurse) {
  fs::create_directories(build() / "tmp");
  constexpr int depth = 2500;  // "d/" 2500 times is longer than PATH_MAX
  int dir = ::open((build() / "tmp").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(dir, "d", 0755), 0);
    int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  int file = ::openat(dir, "f", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(dir);
  auto usage = inv::measure_entry(*find(scanned(), "tmp"));
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->size(), depth + 2u);
  EXPECT_TRUE(platform::remove_tree(build() / "tmp"));
}

TEST_F(Inventory, LastUseCreatesTheMarkerWhereItBelongs) {
  const fs::path b = build();
  fs::create_directories(b / "native/source/foo");
  write_file(b / "native/build.log", "log");
  auto entries = scanned();
  auto folder = inv::last_used(*find(entries, "native/source/foo"));
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->has_value());
  EXPECT_TRUE(fs::is_regular_file(b / "native/source/foo/.last-used"));
  auto file = inv::last_used(*find(entries, "native/build.log"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::is_regular_file(b / "native/.build.log.last-used"));
  auto missing = inv::last_used(*find(entries, "tmp"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  fs::create_directories(b / "native/source/bar/.last-used");
  auto refused = inv::last_used(*find(scanned(), "native/source/bar"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (StorageError{K::unexpected_entry, (b / "native/source/bar/.last-used").string(), 0}));
}

TEST_F(Inventory, RemovalWaitsForNoLeaseAndNoCargoBuild) {
  const fs::path b = build();
  write_file(b / "cache/github/x/f", "data");
  write_file(b / "mod-browser/f", "data");
  auto entries = scanned();
  auto leases = registry();
  {
    test::BackgroundProcess game(test::lease_helper_path(), {}, helper_env("hold", b / "cache/github"));
    ASSERT_TRUE(game.wait_for_line("ready"));
    auto held = inv::remove_entry(*find(entries, "cache/github"), leases);
    ASSERT_TRUE(held);
    ASSERT_TRUE(held->kept);
    EXPECT_EQ(held->kept->kind, K::busy);
    EXPECT_TRUE(fs::exists(b / "cache/github/x/f"));
  }
  auto removed = inv::remove_entry(*find(entries, "cache/github"), leases);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->kept);
  EXPECT_FALSE(fs::exists(b / "cache/github"));

  write_file(b / "mod-browser/target/.cargo-lock", "");
  auto building = inv::remove_entry(*find(entries, "mod-browser"), leases);
  ASSERT_TRUE(building);
  ASSERT_TRUE(building->kept);
  EXPECT_EQ(building->kept->kind, K::outputs_kept);
}

TEST_F(Inventory, AnInstanceCacheStaysWhileItsGameRuns) {
  write_file(home.game_home() / "cache/f", "data");
  auto entries = scanned();
  const CacheEntry* cache = nullptr;
  for (const auto& e : entries) {
    if (e.relative_path == "cache" && e.data_root) cache = &e;
  }
  ASSERT_NE(cache, nullptr);
  auto leases = registry();
  test::BackgroundProcess game(test::lease_helper_path(), {}, helper_env("hold", home.game_home()));
  ASSERT_TRUE(game.wait_for_line("ready"));
  auto held = inv::remove_entry(*cache, leases);
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->kept);
  EXPECT_EQ(held->kept->kind, K::busy);
  EXPECT_TRUE(fs::exists(home.game_home() / "cache/f"));
}

TEST_F(Inventory, ABuildHoldingACargoLockMakesTheCountBusy) {
  const fs::path lock = build() / "target/release/.cargo-lock";
  fs::create_directories(lock.parent_path());
  EXPECT_TRUE(inv::check_build_idle(build()));
  test::BackgroundProcess cargo(test::lease_helper_path(), {}, helper_env("lock-file", lock));
  ASSERT_TRUE(cargo.wait_for_line("ready"));
  auto busy = inv::run_lease_report(build(), inv::no_category, false);
  ASSERT_FALSE(busy);
  EXPECT_EQ(inv::error_text(busy.error()), "A native build or cache cleanup is running. Try again when it finishes.");
}

TEST_F(Inventory, ClearingWhileTheLeaseGateIsHeldFailsBusyAndRemovesNothing) {
  write_file(build() / "mod-browser/f", "data");
  ManualClock manual;
  ScopedClock scoped(manual);
  ASSERT_TRUE(run_leases::open_root(home.launcher_home()));
  auto gate = run_leases::open_registry_exclusively(home.launcher_home());
  ASSERT_TRUE(gate);
  auto busy = inv::run_lease_report(build(), static_cast<std::uint8_t>(C::OtherCaches), false);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().kind, K::busy);
  EXPECT_FALSE(manual.sleeps().empty()) << "it waits a little before giving up";
  EXPECT_TRUE(fs::exists(build() / "mod-browser/f"));
  EXPECT_TRUE(inv::run_lease_report(build(), inv::no_category, false)) << "a count needs no lease check";
}

// A run record as the game runtime leaves it after its run: its control record names this
// launcher home and one complete tree, the record folder itself.
fs::path write_stale_run_record(const fs::path& home) {
  auto identity = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return nlohmann::json::array({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  };
  auto os_path = [](const fs::path& p) {
    nlohmann::json bytes = nlohmann::json::array();
    for (unsigned char c : p.string()) bytes.push_back(c);
    return nlohmann::json{{"Unix", bytes}};
  };
  const fs::path record = home / "run-records" / std::string(64, 'a');
  fs::create_directories(record);
  write_file(record / "stdout.log", "out");
  nlohmann::json tree = {{"path", os_path(record)}, {"identity", identity(record)}, {"complete", identity(record)}};
  nlohmann::json control = {
      {"version", 1},
      {"key", nlohmann::json(std::vector<int>(16, 7))},
      {"entry", {{"version", 1}, {"data", os_path(fs::canonical(home))}, {"trees", nlohmann::json::array({tree})}}},
      {"roots", nlohmann::json::array({identity(record), identity(record)})}};
  write_file(record / "launch.json", control.dump());
  return record;
}

TEST_F(Inventory, OnlyAClearRemovesStaleRunRecordsAndAnOpenLeaseRootDefersThem) {
  write_file(build() / "mod-browser/f", "data");
  ASSERT_TRUE(run_leases::open_root(home.launcher_home()));  // the registry with its gate
  const fs::path record = write_stale_run_record(home.launcher_home());
  const auto other = static_cast<std::uint8_t>(C::OtherCaches);

  ASSERT_TRUE(inv::run_lease_report(build(), inv::no_category, false));
  EXPECT_TRUE(fs::exists(record)) << "a count leaves the records alone";

  {
    // A running game's lease root holds the gate shared: the records wait, the clear goes on.
    auto game = registry();
    auto cleared = inv::run_lease_report(build(), other, false);
    ASSERT_TRUE(cleared) << inv::error_text(cleared.error());
    EXPECT_TRUE(fs::exists(record));
    EXPECT_FALSE(fs::exists(build() / "mod-browser"));
  }

  auto cleared = inv::run_lease_report(build(), other, false);
  ASSERT_TRUE(cleared) << inv::error_text(cleared.error());
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(Inventory, AClearWithoutALeaseRegistryStillClearsAndALinkedRegistryIsRefused) {
  write_file(build() / "mod-browser/f", "data");
  const auto other = static_cast<std::uint8_t>(C::OtherCaches);
  ASSERT_FALSE(fs::exists(home.launcher_home() / "run-leases"));
  auto cleared = inv::run_lease_report(build(), other, false);
  ASSERT_TRUE(cleared) << inv::error_text(cleared.error());
  EXPECT_FALSE(fs::exists(build() / "mod-browser"));

  test::TempDir elsewhere;
  fs::remove_all(home.launcher_home() / "run-leases");
  fs::create_directory_symlink(elsewhere.path(), home.launcher_home() / "run-leases");
  write_file(build() / "mod-browser/f", "data");
  auto refused = inv::run_lease_report(build(), other, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, K::unexpected_entry);
  EXPECT_TRUE(fs::exists(build() / "mod-browser/f"));
}

TEST_F(Inventory, ClearingACategoryFreesItAndLeavesTheOthers) {
  const fs::path b = build();
  write_file(b / "mod-browser/f", std::string(10000, 'x'));
  write_file(b / "native/source/s/f", std::string(10000, 'x'));
  fs::create_directories(b / ".trash-7/inner");
  auto report = inv::run_lease_report(b, static_cast<std::uint8_t>(C::OtherCaches), false);
  ASSERT_TRUE(report) << inv::error_text(report.error());
  const auto& other = report->rows[static_cast<std::size_t>(C::OtherCaches)];
  EXPECT_GT(other.freed_bytes, 0u);
  EXPECT_EQ(other.remaining_bytes, 0u);
  EXPECT_TRUE(other.kept.empty());
  EXPECT_FALSE(fs::exists(b / "mod-browser"));
  EXPECT_FALSE(fs::exists(b / ".trash-7"));
  EXPECT_TRUE(fs::exists(b / "native/source/s/f"));
  EXPECT_EQ(report->remaining_bytes, report->rows[0].remaining_bytes);
}

TEST(CleanupPlan, Table) {
  const Time now{std::chrono::hours(24 * 365 * 50)};
  auto ago = [&](std::int64_t s) { return std::optional<Time>(now - std::chrono::seconds(s)); };
  using R = CleanupRule;
  struct Case {
    const char* what;
    std::vector<CleanupCandidate> candidates;
    std::uint64_t limit;
    std::vector<std::size_t> chosen;
  };
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases{
      {"a week exactly is old enough, a second less is not",
       {{1, ago(604800), true, R::AfterAWeek}, {1, ago(604799), true, R::AfterAWeek}},
       0,
       {0}},
      {"the future, no last use, protected and kept entries never go",
       {{1, ago(-10), true, R::AfterAWeek},
        {1, std::nullopt, true, R::AfterAWeek},
        {1, ago(9999999), false, R::AfterAWeek},
        {1, ago(9999999), true, R::Keep}},
       0,
       {}},
      {"size-limited entries never go by age",
       {{1, ago(9999999), true, R::OverLimitOnly}},
       0,
       {}},
      {"over the limit: oldest first until at most nine tenths",
       {{4, ago(10), true, R::OverLimitOnly},
        {4, ago(30), true, R::OverLimitOnly},
        {4, ago(20), true, R::OverLimitOnly},
        {4, ago(9999999), true, R::AfterAWeek}},
       10,
       {3, 1}},
      {"at the limit nothing goes by size", {{10, ago(5), true, R::OverLimitOnly}}, 10, {}},
      {"equal times keep scan order",
       {{6, ago(5), true, R::OverLimitOnly}, {6, ago(5), true, R::OverLimitOnly}},
       10,
       {0}},
      {"a saturated total does not wrap",
       {{max, ago(5), true, R::OverLimitOnly}, {max, ago(6), true, R::OverLimitOnly}},
       max - 1,
       {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(inv::cleanup_plan(c.candidates, c.limit, now), c.chosen) << c.what;
}

TEST(CacheLimit, Bytes) {
  EXPECT_EQ(inv::limit_bytes(std::nullopt), 25ull << 30);
  EXPECT_EQ(inv::limit_bytes(1), 1ull << 30);
  EXPECT_EQ(inv::limit_bytes(1ull << 34), std::numeric_limits<std::uint64_t>::max());
}

TEST(FreedMessage, Sizes) {
  struct Case {
    std::uint64_t freed;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{{999, "Freed 1 kB of old caches"},
                                         {1000, "Freed 1 kB of old caches"},
                                         {1001, "Freed 2 kB of old caches"},
                                         {1500000, "Freed 1.5 MB of old caches"},
                                         {999999999, "Freed 1000.0 MB of old caches"},
                                         {2000000000, "Freed 2.00 GB of old caches"}}) {
    StorageReport report;
    report.total_bytes = c.freed + 5;
    report.remaining_bytes = 5;
    EXPECT_EQ(inv::freed_message(report), c.text) << c.freed;
  }
  StorageReport grown;
  grown.total_bytes = 5;
  grown.remaining_bytes = 6;
  EXPECT_EQ(inv::freed_message(grown), std::nullopt);
}

TEST(BuildRevision, Names) {
  const std::string hex40(40, 'a');
  struct Case {
    std::string relative;
    std::optional<std::string> revision;
  };
  for (const auto& c : std::vector<Case>{
           {"native/tools/abc1234def56", "abc1234def56"},
           {"native/tools/ABC1234DEF56", std::nullopt},
           {"native/source/" + hex40, hex40},
           {"native/internals-sync/catalog-" + hex40 + "-x86_64-pc-windows-gnu", hex40},
           {"native/internals-sync/catalog-" + hex40 + "-riscv64", std::nullopt},
           {"native/prebuilt/" + hex40 + "-corvane-prebuilt-v6-x86_64-pc-windows-gnu-server.developer", hex40},
           {"native/prebuilt/" + hex40 + "-corvane-prebuilt-v2-x86_64-pc-windows-gnu-server.developer", std::nullopt},
           {"native/prebuilt/" + hex40 + "-corvane-prebuilt-v4-aarch64-apple-darwin", hex40},
           {"rust/" + hex40, std::nullopt},
       }) {
    CacheEntry entry;
    entry.relative_path = c.relative;
    EXPECT_EQ(inv::build_revision(entry), c.revision) << c.relative;
  }
}

TEST_F(Inventory, CandidatesFollowTheRules) {
  const fs::path b = build();
  const std::string hex40 = "abc1234def56" + std::string(28, '0');
  for (const char* folder : {"native/source/unnamed", "native/prebuilt/x.partial", "rust/1.99.1-x86_64-pc-windows-gnu",
                             "rust/1.98.0-x86_64-pc-windows-gnu", "native/c/cat1"}) {
    fs::create_directories(b / folder);
  }
  fs::create_directories(b / "native/source" / hex40);
  fs::create_directories(b / ".trash-3");
  auto entries = scanned();
  auto usage = inv::measure_all(entries);
  ASSERT_TRUE(usage);
  CandidateContext context;
  context.native_mods_allowed = context.native_mods_used = true;
  context.revisions_in_use = {"abc1234def56"};
  context.last_catalogue = "cat1";
  auto candidates = inv::cleanup_candidates(entries, *usage, context);
  ASSERT_TRUE(candidates);
  auto rule_of = [&](std::string_view relative) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].relative_path.generic_string() == relative) return (*candidates)[i];
    }
    ADD_FAILURE() << relative;
    return CleanupCandidate{};
  };
  using R = CleanupRule;
  EXPECT_EQ(rule_of("native/build.log").rule, R::Keep);
  EXPECT_EQ(rule_of("native/source/unnamed").rule, R::Keep);
  EXPECT_FALSE(rule_of("native/source/unnamed").eligible);
  EXPECT_EQ(rule_of("native/source/" + hex40).rule, R::Keep) << "its revision is in use";
  EXPECT_EQ(rule_of("native/prebuilt/x.partial").rule, R::AfterAWeek);
  EXPECT_EQ(rule_of("rust/1.99.1-x86_64-pc-windows-gnu").rule, R::Keep);
  EXPECT_EQ(rule_of("rust/1.98.0-x86_64-pc-windows-gnu").rule, R::AfterAWeek);
  EXPECT_EQ(rule_of("native/c/cat1").rule, R::OverLimitOnly);
  EXPECT_EQ(rule_of("mod-browser").rule, R::OverLimitOnly);
  EXPECT_EQ(rule_of(".trash-3").rule, R::AfterAWeek);
}

TEST_F(Inventory, CleanToLimitRemovesWhatAWeekLeftAlone) {
  const fs::path b = build();
  fs::create_directories(b / "rust/1.50.0-x86_64-pc-windows-gnu");
  fs::create_directories(b / "rust/1.51.0-x86_64-pc-windows-gnu");
  write_file(b / "rust/1.50.0-x86_64-pc-windows-gnu/.last-used", "");
  write_file(b / "rust/1.51.0-x86_64-pc-windows-gnu/f", std::string(5000, 'x'));
  set_modified(b / "rust/1.50.0-x86_64-pc-windows-gnu/.last-used", 8 * 86400);
  auto report = inv::clean_to_limit(b);
  ASSERT_TRUE(report) << inv::error_text(report.error());
  EXPECT_FALSE(fs::exists(b / "rust/1.50.0-x86_64-pc-windows-gnu"));
  EXPECT_TRUE(fs::exists(b / "rust/1.51.0-x86_64-pc-windows-gnu/.last-used")) << "its week starts now";
  const auto& rust = report->rows[static_cast<std::size_t>(C::RustCompiler)];
  ASSERT_EQ(rust.kept.size(), 1u);
  EXPECT_EQ(rust.kept[0].reason, "Protected, recently used, or last use unknown.");
}

TEST_F(Inventory, AfterANativeBuildTheToolFoldersAreMarkedBeforeTheCleanUpJudgesThem) {
  const fs::path b = build();
  const fs::path pinned = b / "rust/1.99.1-x86_64-pc-windows-gnu";
  const fs::path older = b / "rust/1.98.0-x86_64-pc-windows-gnu";
  for (const fs::path& folder : {pinned, older, b / "cargo"}) {
    write_file(folder / "f", std::string(5000, 'x'));
    write_file(folder / ".last-used", "");
    set_modified(folder / ".last-used", 8 * 86400);
  }
  auto lock = inv::open_native_root();
  ASSERT_TRUE(lock) << inv::error_text(lock.error());
  cleanup::after_native_build(*lock);

  EXPECT_TRUE(fs::exists(pinned / "f")) << "the pinned tool chain was used just now";
  EXPECT_FALSE(fs::exists(older)) << "another tool chain a week unused goes";
  EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(b / "cargo/.last-used"), std::chrono::hours(1));
  EXPECT_FALSE(fs::exists(b / "tmp")) << "a missing tool folder is not made to mark it";
  const std::string log = test::read_file(b / "native/build.log");
  EXPECT_THAT(log, ::testing::StartsWith("Freed "));
  EXPECT_THAT(log, HasSubstr(" kB of old caches\n"));
  EXPECT_THAT(log, ::testing::ContainsRegex("\nwarning: Protected, recently used, or last use unknown\\. \\([0-9]+ bytes\\)\n"));
  EXPECT_TRUE(lock->lock) << "the build keeps its lock";
  EXPECT_FALSE(inv::open_native_root()) << "and still holds it";
}

TEST_F(Inventory, AMarkerThatCannotBeWrittenStopsTheHousekeepingBeforeAnyRemoval) {
  const fs::path b = build();
  const fs::path older = b / "rust/1.98.0-x86_64-pc-windows-gnu";
  write_file(older / ".last-used", "");
  set_modified(older / ".last-used", 8 * 86400);
  fs::create_directories(b / "cargo/.last-used");  // a folder where the marker belongs
  write_file(b / "native/build.log", "The build failed: no SDK\n");
  auto lock = inv::open_native_root();
  ASSERT_TRUE(lock);
  cleanup::after_native_build(*lock);
  EXPECT_TRUE(fs::exists(older));
  EXPECT_THAT(test::read_file(b / "native/build.log"),
              ::testing::MatchesRegex("The build failed: no SDK\nwarning: Could not access the native build cache: .*cargo/\\.last-used: .*\n"));
}

TEST_F(Inventory, LinkTextsNameTheLauncherHomeOnlyWhenItIsALink) {
  test::TempDir real;
  const fs::path launcher = home.launcher_home();
  const StorageError error{K::unexpected_entry, launcher.string(), 0};
  EXPECT_EQ(inv::error_text(error), "Refusing native cache cleanup at an unexpected file or link: " + launcher.string())
      << "a real folder";
  fs::remove_all(launcher);
  fs::create_directory_symlink(real.path(), launcher);
  EXPECT_EQ(inv::error_text(error), launcher.string() + " is a link. Set CORVANE_LAUNCHER_HOME to the real folder.");
  const StorageError trailing{K::unexpected_entry, launcher.string() + "//./", 0};
  EXPECT_THAT(inv::error_text(trailing), HasSubstr(" is a link. Set CORVANE_LAUNCHER_HOME to the real folder."));
  const StorageError inside{K::unexpected_entry, (launcher / "x").string(), 0};
  EXPECT_THAT(inv::error_text(inside), HasSubstr("Refusing native cache cleanup"));
  EXPECT_THAT(inv::error_text(StorageError{K::unsupported_file_system, "", 0}),
              HasSubstr("A folder Corvane uses is on a file system it doesn't support."));
  EXPECT_THAT(inv::error_text(StorageError{K::unsupported_file_system, launcher.string(), 0}),
              HasSubstr("Set CORVANE_LAUNCHER_HOME to a folder on a local drive."));
}

}  // namespace
}  // namespace corvane::storage
