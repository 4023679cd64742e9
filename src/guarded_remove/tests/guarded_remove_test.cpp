#include "guarded_remove/guarded_remove.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::guarded_remove {
namespace {

namespace fs = std::filesystem;
using test::write_file;
using K = LeaseError::Kind;

class GuardedRemove : public test::HomeTest {
 protected:
  void SetUp() override { fs::create_directories(root()); }
  fs::path root() const { return home.launcher_home(); }
  fs::path install(const std::string& tag) {
    auto folder = root() / "versions" / tag;
    write_file(folder / ".installed", "");
    write_file(folder / "corvane-client", "binary");
    return folder;
  }
};

TEST_F(GuardedRemove, ATreeWithOutsideLinksALoopAndDeepNestingGoesAndTheOutsideStays) {
  test::TempDir elsewhere;
  auto outside = elsewhere.path() / "precious";
  write_file(outside / "a.txt", "keep me");
  write_file(outside / "sub" / "b.txt", "me too");
  auto before = test::tree_snapshot(outside);

  auto target = root() / "build" / "cache-1";
  write_file(target / "x" / "out.o", "obj");
  fs::create_directory_symlink(outside, target / "x" / "outside-link");
  fs::create_symlink(target / "loop-2", target / "loop-1");
  fs::create_symlink(target / "loop-1", target / "loop-2");
  fs::create_directory_symlink(target, target / "x" / "back-to-top");
  fs::path deep = target / "deep";
  for (int i = 0; i < 300; ++i) deep /= "d";
  write_file(deep / "leaf", "bottom");

  auto refused = cache_folder(target, false, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, K::unexpected_entry);
  EXPECT_TRUE(fs::exists(deep / "leaf")) << "a refused removal deletes nothing";

  auto removed = cache_folder(target, true, std::nullopt);
  ASSERT_TRUE(removed) << to_string(removed.error());
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_EQ(test::tree_snapshot(outside), before);
  EXPECT_THAT(test::tree_snapshot(root() / "build"), testing::IsEmpty()) << "nothing left aside";
}

TEST_F(GuardedRemove, AVersionWithABuildLockDeepDownIsKept) {
  auto folder = install("v1");
  write_file(folder / "native" / "target" / "debug" / ".cargo-lock", "");
  auto refused = version_folder(folder, "v1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, K::outputs_kept);
  EXPECT_TRUE(fs::exists(folder / ".installed"));
}

// Two branches deeper than the handles the search keeps open: whichever it takes first, it
// must come back up and reopen the folder they share to search the second one.
TEST_F(GuardedRemove, TheBuildLockSearchReachesEveryBranchOfADeepTree) {
  struct Case {
    const char* name;
    const char* lock_in;  // branch whose bottom holds a lock file, or none
    const char* link_in;  // branch whose bottom holds a link, or none
    bool links_allowed;
    std::optional<bool> found;  // none: the link is refused
  };
  const Case cases[] = {
      {"no lock anywhere", nullptr, nullptr, false, false},
      {"lock at the bottom of a", "a", nullptr, false, true},
      {"lock at the bottom of b", "b", nullptr, false, true},
      {"link at the bottom of b, refused", nullptr, "b", false, std::nullopt},
      {"link at the bottom of b, allowed", nullptr, "b", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tree;
    fs::path shared = tree.path();
    for (int i = 0; i < 5; ++i) shared /= "s";
    for (const char* branch : {"a", "b"}) {
      fs::path bottom = shared / branch;
      for (int i = 0; i < 300; ++i) bottom /= "d";
      write_file(bottom / "file", "x");
      if (c.lock_in && std::string(c.lock_in) == branch) write_file(bottom / ".package-cache", "");
      if (c.link_in && std::string(c.link_in) == branch) fs::create_directory_symlink(tree.path(), bottom / "up");
    }
    auto top = platform::open_folder(tree.path());
    ASSERT_TRUE(top);
    auto found = find_build_lock(top->get(), c.links_allowed);
    if (c.found) {
      ASSERT_TRUE(found) << to_string(found.error());
      EXPECT_EQ(*found, *c.found);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().kind, K::unexpected_entry);
      EXPECT_EQ(found.error().detail, "up");
    }
  }
}

TEST_F(GuardedRemove, AVersionARunningGameUsesIsBusyUntilTheGameEnds) {
  auto folder = install("v3");
  auto env = home.environment();
  env["CORVANE_TEST_HELPER"] = "hold";
  env["HELPER_ROOT"] = root().string();
  env["HELPER_FOLDER"] = folder.string();
  {
    test::BackgroundProcess game(test::lease_helper_path(), {}, env);
    ASSERT_TRUE(game.wait_for_line("ready"));
    auto refused = version_folder(folder, "v3");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, K::busy);
    EXPECT_TRUE(fs::exists(folder / ".installed"));
  }
  EXPECT_TRUE(version_folder(folder, "v3"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(GuardedRemove, AVersionThatSuppliesANativeBuildIsKept) {
  auto base = install("v1");
  auto native = install("v1-native");
  write_file(native / "native-mods.json", R"({"base": "v1"})");
  auto refused = version_folder(base, "v1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (LeaseError{K::supplies_native_build, "v1-native", 0}));
  EXPECT_EQ(to_string(refused.error()),
            "This version supplies resources to native build v1-native. Remove that build first.");
  EXPECT_TRUE(version_folder(native, "v1-native"));
  EXPECT_FALSE(fs::exists(native));
}

TEST_F(GuardedRemove, ARootReachedThroughALinkIsRewrittenOntoItsRealPath) {
  auto folder = install("v2");
  test::TempDir elsewhere;
  auto link = elsewhere.path() / "linked";
  fs::create_directory_symlink(root().parent_path(), link);
  auto linked_root = link / root().filename();
  test::ScopedEnv through_link("CORVANE_LAUNCHER_HOME", linked_root.string());
  auto removed = version_folder(linked_root / "versions" / "v2", "v2");
  ASSERT_TRUE(removed) << to_string(removed.error());
  EXPECT_FALSE(fs::exists(folder));

  // The root itself may not be a link.
  auto root_link = elsewhere.path() / "root-link";
  fs::create_directory_symlink(root(), root_link);
  test::ScopedEnv link_root("CORVANE_LAUNCHER_HOME", root_link.string());
  auto refused = version_folder(root_link / "versions" / "v1", "v1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (LeaseError{K::unexpected_entry, root_link.string(), 0}));
}

TEST_F(GuardedRemove, AMissingRootIsAnErrorAndIsNotCreated) {
  auto gone = home.root() / "never-made";
  test::ScopedEnv missing("CORVANE_LAUNCHER_HOME", gone.string());
  auto refused = version_folder(gone / "versions" / "v1", "v1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, K::io);
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(GuardedRemove, TheCleanUpLeaseWaitsForNoGameAndIsSkippedForAMissingFolder) {
  auto target = root() / "build" / "cache-2";
  write_file(target / "f", "x");
  auto game = home.root() / "instance";
  fs::create_directories(game);

  auto env = home.environment();
  env["CORVANE_TEST_HELPER"] = "hold";
  env["HELPER_ROOT"] = root().string();
  env["HELPER_FOLDER"] = game.string();
  {
    test::BackgroundProcess running_game(test::lease_helper_path(), {}, env);
    ASSERT_TRUE(running_game.wait_for_line("ready"));
    auto refused = cache_folder(target, false, game);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, K::busy);
    EXPECT_TRUE(fs::exists(target / "f"));
  }
  EXPECT_TRUE(cache_folder(target, false, home.root() / "no-such-folder"));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(GuardedRemove, TwoLauncherProcessesRacingRemoveTheTargetOnce) {
  auto target = root() / "build" / "cache-3";
  for (int i = 0; i < 200; ++i) write_file(target / std::to_string(i % 10) / std::to_string(i), "x");
  auto go = home.root() / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  auto env = home.environment();
  env["CORVANE_TEST_HELPER"] = "cache-remove";
  env["HELPER_FOLDER"] = target.string();
  env["HELPER_GO"] = go.string();
  test::BackgroundProcess first(test::lease_helper_path(), {}, env), second(test::lease_helper_path(), {}, env);
  ASSERT_TRUE(first.wait_for_line("started"));
  ASSERT_TRUE(second.wait_for_line("started"));
  // Holding the FIFO's writing end lets both racers open it; closing it, once both are
  // ready, lets them through at once.
  int writer = ::open(go.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(first.wait_for_line("ready"));
  ASSERT_TRUE(second.wait_for_line("ready"));
  ::close(writer);

  int removed = 0;
  for (auto* racer : {&first, &second}) {
    if (racer->wait_for_line("removed", std::chrono::seconds(60))) ++removed;
  }
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace corvane::guarded_remove
