#include <gtest/gtest.h>

#include "corvane/core/prepared_files.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "instances/before_play.hpp"

namespace corvane::instances {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

Instance folder_instance(const fs::path& folder) {
  Instance instance;
  instance.key = "survival";
  instance.name = "Survival";
  instance.kind = InstanceKind::Folder;
  instance.folder = folder;
  instance.game_folder = folder;
  return instance;
}

class ApplyProfile : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path home = dir.path() / "home";
  fs::path game = dir.path() / "instances" / "survival";
};

TEST_F(ApplyProfile, JavaInstanceIsRefusedAndHomeNeedsNothing) {
  auto instance = folder_instance(game);
  instance.java = JavaGame{};
  instance.java->minecraft = "1.21";
  launch::Command command;
  auto refused = apply_profile_from(command, instance, home);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Survival plays Minecraft 1.21 (Java Edition), not Corvane: Play starts it, without a Corvane version.");
  EXPECT_EQ(command, launch::Command{});
  EXPECT_FALSE(fs::exists(game));

  Instance own;
  own.kind = InstanceKind::Home;
  own.folder = own.game_folder = home;
  ASSERT_TRUE(apply_profile_from(command, own, home));
  EXPECT_EQ(command, launch::Command{});
}

TEST_F(ApplyProfile, PointsTheGameAtTheFolderAndCarriesTheProfile) {
  write_file(home / "options.txt", "home options");
  write_file(home / "corvane-player.txt", "home player");
  write_file(home / "telemetry" / "consent.json", "{\"home\":true}");
  write_file(game / "options.txt", "own options");
  write_file(game / "telemetry" / "consent.json", "{\"old\":true}");
  ASSERT_TRUE(prepared_files::write_extras(home, true));

  launch::Command command;
  auto applied = apply_profile_from(command, folder_instance(game), home);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(command.working_folder, game);
  EXPECT_EQ(command.env_value("CORVANE_HOME"), game.string());
  EXPECT_EQ(read_file(game / "options.txt"), "own options");
  EXPECT_EQ(read_file(game / "corvane-player.txt"), "home player");
  EXPECT_EQ(read_file(game / "telemetry" / "consent.json"), "{\"home\":true}");
  EXPECT_TRUE(prepared_files::read_extras(game));

  // The other way round: the game home switched noAi off since.
  ASSERT_TRUE(prepared_files::write_extras(home, false));
  ASSERT_TRUE(apply_profile_from(command, folder_instance(game), home));
  EXPECT_FALSE(prepared_files::read_extras(game));
}

TEST_F(ApplyProfile, MakesAMissingGameFolderAndFailsWhenItCannot) {
  launch::Command command;
  ASSERT_TRUE(apply_profile_from(command, folder_instance(game), home));
  EXPECT_TRUE(fs::is_directory(game));

  write_file(dir.path() / "file", "x");
  auto blocked = apply_profile_from(command, folder_instance(dir.path() / "file" / "game"), home);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with((dir.path() / "file" / "game").string() + ": ")) << blocked.error();
}

TEST(HookEnvironment, AHookSeesTheInstanceThroughTheShell) {
  test::TempDir dir;
  auto instance = folder_instance(dir.path());
  auto pairs = hook_environment(instance, fs::path("/opt/java/bin/java"));
  // INST_JAVA belongs to Java instances only.
  auto command = launch::hook_command(
      "test \"$INST_DIR\" = \"$INST_MC_DIR\" && printf '%s %s %s' \"$INST_ID\" "
      "\"$INST_DIR\" \"${INST_JAVA-none}\"",
      dir.path(), pairs, instance.launch.env);
  ASSERT_TRUE(command);
  test::RunOptions options;
  for (const auto& change : command->env) options.env[change.name] = change.value;
  auto result = test::run_program(command->program, command->args, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "survival " + dir.path().string() + " none");

  instance.java = JavaGame{};
  auto java_pairs = hook_environment(instance, fs::path("/opt/java/bin/java"));
  ASSERT_EQ(java_pairs.size(), 5u);
  EXPECT_EQ(java_pairs.back(), (launch::EnvPair{"INST_JAVA", "/opt/java/bin/java"}));
}

TEST(ApplyLaunchContext, KeepsThePreparedContextAndTheHooksWin) {
  launch::Command prepared;
  prepared.working_folder = "/games/survival";
  prepared.set_env("ZED", "first");
  prepared.env.push_back({"GONE", std::nullopt});
  prepared.set_env("ZED", "last");
  prepared.set_env("CORVANE_HOME", "/games/survival");

  Launch hooks;
  hooks.dedicated_gpu = true;
  hooks.env = {{"DRI_PRIME", "0"}, {"A_VAR", "a"}};

  launch::Command wrapped;
  wrapped.program = "/usr/bin/gamemoderun";
  apply_launch_context(prepared, hooks, {.second_gpu = true, .nvidia = false}, wrapped);

  EXPECT_EQ(wrapped.working_folder, prepared.working_folder);
  std::vector<launch::Command::EnvChange> expected{
      {"CORVANE_HOME", "/games/survival"},
      {"GONE", std::nullopt},
      {"ZED", "last"},
      {"DRI_PRIME", "1"},
      {"A_VAR", "a"},
      {"DRI_PRIME", "0"},
  };
  EXPECT_EQ(wrapped.env, expected);
  EXPECT_EQ(wrapped.env_value("DRI_PRIME"), "0");
}

}  // namespace
}  // namespace corvane::instances
