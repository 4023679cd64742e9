#include "mod_package/game_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/platform/folders.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::mod_package {
namespace {

namespace fs = std::filesystem;
using K = ClientOption::Kind;
using test::ScopedEnv;

fs::path platform_temp_corvane() { return platform::temp_folder() / "corvane"; }

launch::Command client(std::vector<std::string> args, std::optional<fs::path> working = "/games/w") {
  return {.program = "client", .args = std::move(args), .working_folder = std::move(working)};
}

TEST(ResolveGameHome, DefaultsComeFromTheWorkingFolderAndTheEnvironment) {
  ScopedEnv home("CORVANE_HOME", "/data/home"), appdata("APPDATA", "/roaming");
  auto plain = resolve_game_home(client({}, std::nullopt));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->game_dir, fs::current_path());
  EXPECT_EQ(plain->home, "/data/home");
  EXPECT_TRUE(plain->dev_mods.empty() && plain->options.empty());

  auto cmd = client({});
  cmd.env = {{"CORVANE_HOME", ""}};
  EXPECT_EQ(resolve_game_home(cmd)->home, "/roaming/corvane") << "empty counts as absent";
  cmd.env = {{"CORVANE_HOME", std::nullopt}, {"APPDATA", std::nullopt}};
  EXPECT_EQ(resolve_game_home(cmd)->home, platform_temp_corvane());
  EXPECT_FALSE(resolve_game_home(client({}, fs::path())));
}

TEST(ResolveGameHome, ReadsOptionsAsTheClientDoes) {
  auto read = resolve_game_home(client({"--home", "h", "--dev-mod", "a", "--gameDir", "g1", "--game-dir", "/abs/g2",
                                        "--dev-mod", "b", "--fullscreen", "--quality", "--fullscreen", "--server", "x"}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->home, "/games/w/h");
  EXPECT_EQ(read->game_dir, "/abs/g2");
  EXPECT_THAT(read->dev_mods, testing::ElementsAre("/games/w/a", "/games/w/b"));
  EXPECT_THAT(read->options, testing::ElementsAre(ClientOption{K::flag, {"--fullscreen"}},
                                                  ClientOption{K::valued, {"--quality", "--fullscreen"}},
                                                  ClientOption{K::valued, {"--server", "x"}}));
  EXPECT_FALSE(read->is_info_only());
  EXPECT_FALSE(read->is_server());

  auto help = resolve_game_home(client({"--help", "--home", "ignored"}));
  EXPECT_TRUE(help->is_info_only());
  EXPECT_EQ(help->options.size(), 1u);

  auto dedicated = resolve_game_home(client({"--dedicated", "a", "--b", "c"}));
  EXPECT_THAT(dedicated->options, testing::ElementsAre(ClientOption{K::dedicated, {"a", "--b", "c"}}));
  EXPECT_TRUE(dedicated->is_server());
  EXPECT_TRUE(resolve_game_home(client({"--headless"}))->is_server());

  auto trailing = resolve_game_home(client({"--fullscreen", "--server"}));
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), "--server");
}

}  // namespace
}  // namespace corvane::mod_package
