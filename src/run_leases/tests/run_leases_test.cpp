#include "run_leases/run_leases.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using test::BackgroundProcess;
using test::HomeTest;
using test::write_file;
using K = LeaseError::Kind;

constexpr const char* kBusy = "A native build or cache cleanup is running. Try again when it finishes.";

class RunLeases : public HomeTest {
 protected:
  fs::path root() const { return home.launcher_home(); }
  std::map<std::string, std::optional<std::string>> helper_env(const std::string& mode, const fs::path& folder) {
    auto env = home.environment();
    env["CORVANE_TEST_HELPER"] = mode;
    env["HELPER_ROOT"] = root().string();
    env["HELPER_FOLDER"] = folder.string();
    return env;
  }
  std::expected<FileLock, LeaseError> lease(const fs::path& folder, bool exclusive) {
    auto registry = open_root(root());
    if (!registry) return std::unexpected(registry.error());
    auto fd = platform::open_folder(folder);
    if (!fd) return std::unexpected(LeaseError::io_error(fd.error()));
    return lock_lease(*registry, fd->get(), exclusive);
  }
};

TEST_F(RunLeases, AnotherProcessesRunLeaseRefusesAnExclusiveLeaseUntilItIsKilled) {
  auto folder = root() / "versions" / "v1";
  fs::create_directories(folder);
  BackgroundProcess holder(test::lease_helper_path(), {}, helper_env("hold", folder));
  ASSERT_TRUE(holder.wait_for_line("ready"));

  auto refused = lease(folder, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, K::busy);
  EXPECT_EQ(to_string(refused.error()), kBusy);
  EXPECT_TRUE(lease(folder, false)) << "runs share their folders";

  EXPECT_EQ(holder.kill_and_wait(SIGKILL), 128 + SIGKILL);
  EXPECT_TRUE(lease(folder, true)) << "a lock dies with its process";
}

TEST_F(RunLeases, TwoHandlesInOneProcessConflictAndTheGateKeepsTheCleanUpOut) {
  auto folder = root() / "instances" / "a";
  fs::create_directories(folder);
  {
    auto shared = lease(folder, false);
    ASSERT_TRUE(shared);
    auto exclusive = lease(folder, true);
    ASSERT_FALSE(exclusive);
    EXPECT_EQ(exclusive.error().kind, K::busy);

    auto registry = open_registry_exclusively(root());
    ASSERT_FALSE(registry);
    EXPECT_EQ(registry.error().kind, K::busy);
  }
  EXPECT_TRUE(open_registry_exclusively(root()));
  EXPECT_TRUE(lease(folder, true));
}

TEST_F(RunLeases, ARegistryThatWasNeverMadeIsNotFoundAndNotCreated) {
  fs::create_directories(root());
  auto registry = open_registry_exclusively(root());
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().kind, K::io);
  EXPECT_EQ(registry.error().code, ENOENT);
  EXPECT_FALSE(fs::exists(root() / "run-leases"));
}

TEST_F(RunLeases, ALockFileNameTakenByAFolderOrLinkIsRefused) {
  auto folder = root() / "x";
  fs::create_directories(folder);
  auto registry = open_root(root());
  ASSERT_TRUE(registry);
  fs::create_directory(root() / "run-leases" / "a-folder");
  fs::create_directory_symlink(folder, root() / "run-leases" / "a-link");
  for (const char* name : {"a-folder", "a-link"}) {
    auto lock = open_locked_file(*registry, name, false);
    ASSERT_FALSE(lock) << name;
    EXPECT_EQ(lock.error().kind, K::unexpected_entry) << name;
  }
}

TEST(LeaseErrors, PathContext) {
  auto denied = with_path_context(LeaseError::io_error(EACCES), "/data/cache");
  EXPECT_EQ(denied.code, EACCES);
  EXPECT_EQ(denied.detail, "/data/cache: Permission denied");
  EXPECT_EQ(with_path_context({K::unsupported_file_system, "", 0}, "/net").detail, "/net");
  EXPECT_EQ(with_path_context({K::unsupported_file_system, "/first", 0}, "/net").detail, "/first");
  EXPECT_EQ(with_path_context(LeaseError::busy_error(), "/x"), LeaseError::busy_error());
}

TEST(InnerGameCommand, ReadsTheCarriedCommandOrRefusesIt) {
  launch::Command outer;
  outer.program = "/bin/wrapper";
  outer.working_folder = "/games/a";
  EXPECT_EQ(inner_game_command(outer), std::nullopt);

  outer.env = {{"CORVANE_LAUNCHER_GAME_COMMAND", R"(["/b/client", "--home", "h"])"}, {"GONE", std::nullopt}};
  auto inner = inner_game_command(outer);
  ASSERT_TRUE(inner && *inner);
  EXPECT_EQ((*inner)->program, "/b/client");
  EXPECT_THAT((*inner)->args, testing::ElementsAre("--home", "h"));
  EXPECT_EQ((*inner)->working_folder, outer.working_folder);
  EXPECT_EQ((*inner)->env, outer.env);

  for (const char* bad : {R"({"program": "x"})", "[]", "not json", R"(["x", 3])"}) {
    outer.env = {{"CORVANE_LAUNCHER_GAME_COMMAND", bad}};
    auto refused = inner_game_command(outer);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().code, EINVAL) << bad;
  }
  outer.env = {{"CORVANE_LAUNCHER_GAME_COMMAND", std::nullopt}};
  EXPECT_EQ(inner_game_command(outer), std::nullopt);
}

TEST(TryLockFile, WaitsUpToItsPatienceThenFailsWithASentence) {
  test::TempDir dir;
  auto path = dir.path() / "instances.lock";
  ManualClock clock;
  ScopedClock scoped(clock);
  {
    auto first = try_lock_file(path);
    ASSERT_TRUE(first);
    auto second = try_lock_file(path, std::chrono::seconds(5));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(),
              fmt::format("Could not lock {}: another launcher has held it for 5 seconds.", path.string()));
    EXPECT_FALSE(clock.sleeps().empty());
  }
  EXPECT_TRUE(try_lock_file(path, std::chrono::seconds(0)));
  auto missing_folder = try_lock_file(dir.path() / "no" / "such.lock");
  ASSERT_FALSE(missing_folder);
  EXPECT_THAT(missing_folder.error(), testing::StartsWith("Could not lock "));
}

}  // namespace
}  // namespace corvane::run_leases
