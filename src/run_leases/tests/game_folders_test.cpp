#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "corvane/test/temp_home.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using testing::UnorderedElementsAreArray;

FileIdentity id(const fs::path& p) {
  auto identity = platform::identity_at(AT_FDCWD, p.string(), true);
  EXPECT_TRUE(identity) << p;
  return identity.value_or(FileIdentity{});
}

std::vector<FileIdentity> ids(const std::vector<fs::path>& paths) {
  std::vector<FileIdentity> out;
  for (const auto& p : paths) out.push_back(id(p));
  return out;
}

std::string nlohmann_json_text(const std::vector<std::string>& words) { return nlohmann::json(words).dump(); }

class GameFolders : public test::HomeTest {
 protected:
  ScopedEnv no_game_home{"CORVANE_HOME", std::nullopt};
  fs::path launcher() const { return home.launcher_home(); }
};

TEST_F(GameFolders, APlainCommandLeasesNothingAndTouchesNothing) {
  launch::Command command;
  command.program = "game";
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_TRUE(leases->empty());
}

TEST_F(GameFolders, TheWorkingFolderIsLeasedAndItsExistingCachesMarked) {
  auto work = home.root() / "instance";
  fs::create_directories(work / "cache");
  launch::Command command{.program = "/usr/bin/java", .working_folder = work};
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_EQ(leases->front(), id(work));
  EXPECT_TRUE(fs::exists(work / "cache" / ".last-used"));
  EXPECT_FALSE(fs::exists(work / ".corvane-cache"));
  EXPECT_TRUE(fs::exists(work / ".last-used"));
}

TEST_F(GameFolders, ResourcesGivenTwiceAreBothLeasedAndAMissingOneIsDropped) {
  auto work = home.root() / "w";
  fs::create_directories(work / "res-a");
  fs::create_directories(home.root() / "res-b");
  launch::Command command{.program = "client",
                          .args = {"--resources", "res-a", "--resources", (home.root() / "res-b").string(),
                                   "--resources", "not-there"},
                          .working_folder = work};
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_THAT(*leases, UnorderedElementsAreArray(ids({work, work, work / "res-a", home.root() / "res-b"})));
}

TEST_F(GameFolders, AMissingGameHomeIsCreatedAndLeased) {
  auto game = home.root() / "new-home";
  launch::Command command{.program = "client", .env = {{"CORVANE_HOME", game.string()}}};
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  ASSERT_TRUE(fs::is_directory(game));
  EXPECT_THAT(*leases, testing::ElementsAre(id(game)));
}

TEST_F(GameFolders, AClientInTheLauncherRootLeasesItsFolderAndEveryFolderUpToTheRoot) {
  auto build = launcher() / "versions" / "v1" / "bin";
  fs::create_directories(build);
  launch::Command command{.program = build / "corvane-client"};
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_THAT(*leases, UnorderedElementsAreArray(ids({launcher() / "versions", launcher() / "versions" / "v1", build})));
  EXPECT_TRUE(fs::exists(build / ".last-used"));
}

TEST_F(GameFolders, AWrapperWithARuntimeSourceLeasesTheInnerGamesFolders) {
  auto source = home.root() / "build";
  auto game_dir = home.root() / "saves-here";
  auto data = home.root() / "data";
  fs::create_directories(source);
  fs::create_directories(game_dir);
  fs::create_directories(data / "packs");
  launch::Command command{
      .program = "/usr/bin/wrapper",
      .env = {{"CORVANE_RUNTIME_SOURCE", source.string()},
              {"CORVANE_LAUNCHER_GAME_COMMAND",
               nlohmann_json_text({"client", "--game-dir", game_dir.string(), "--home", data.string(), "--resources",
                                   (data / "packs").string()})}}};
  auto leases = lease_game_folders(command);
  ASSERT_TRUE(leases) << leases.error().detail;
  EXPECT_THAT(*leases, UnorderedElementsAreArray(ids({game_dir, data, data / "packs", home.root(), source})));
}

TEST_F(GameFolders, AnInvalidCarriedCommandFails) {
  launch::Command command{.program = "w", .env = {{"CORVANE_LAUNCHER_GAME_COMMAND", R"({"not": "a list"})"}}};
  auto leases = lease_game_folders(command);
  ASSERT_FALSE(leases);
  EXPECT_EQ(leases.error().code, EINVAL);
}

}  // namespace
}  // namespace corvane::run_leases
