#include <gtest/gtest.h>

#include <fstream>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "launch/hook.hpp"

namespace corvane::launch {
namespace {

test::RunResult run(const Command& command) {
  test::RunOptions options;
  options.working_folder = command.working_folder;
  for (const auto& change : command.env) options.env[change.name] = change.value;
  return test::run_program(command.program, command.args, options);
}

TEST(HookCommand, BlankTextGivesNoCommand) {
  for (std::string_view text : {"", "   ", "\t \n"}) {
    EXPECT_FALSE(hook_command(text, "/tmp", {}, {})) << '"' << text << '"';
  }
}

// The hook runs through the real shell: quotes, pipes and variables reach it as written,
// in the given folder, and the instance's own entries win over the standard ones.
TEST(HookCommand, RunsThroughTheShellWithTheInstanceEnvironment) {
  test::TempDir dir;
  auto folder = dir.path() / "game folder";
  std::filesystem::create_directories(folder);
  auto pairs = hook_environment_pairs("My World", "my-world", folder, std::nullopt);
  auto command = hook_command(
      "  printf '%s|%s|%s|%s|%s|%s\\n' \"$INST_NAME\" \"$INST_ID\" \"$INST_DIR\" \"$INST_MC_DIR\" "
      "\"${INST_JAVA-unset}\" \"$(pwd)\" | tr a-z A-Z; echo \"$EXTRA\"  ",
      folder, pairs, {{"EXTRA", "from the instance"}});
  ASSERT_TRUE(command);
  auto result = run(*command);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto dir_text = upper(folder.string());
  EXPECT_EQ(result.out,
            "MY WORLD|MY-WORLD|" + dir_text + "|" + dir_text + "|UNSET|" + dir_text + "\nfrom the instance\n");

  auto overridden = hook_command("printf %s \"$INST_NAME\"", folder, pairs, {{"INST_NAME", "Renamed"}});
  ASSERT_TRUE(overridden);
  EXPECT_EQ(run(*overridden).out, "Renamed");
  // One entry per name, so what the child sees does not depend on how duplicates are applied.
  int names = 0;
  for (const auto& change : overridden->env) names += change.name == "INST_NAME";
  EXPECT_EQ(names, 1);
}

TEST(HookCommand, ExitStatusOfTheHookReachesTheCaller) {
  auto command = hook_command("exit 7", "/", {}, {});
  ASSERT_TRUE(command);
  EXPECT_EQ(run(*command).exit_code, 7);
}

TEST(HookEnvironmentPairs, JavaPathIsLastAndOnlyWhenGiven) {
  auto without = hook_environment_pairs("N", "k", "/g", std::nullopt);
  ASSERT_EQ(without.size(), 4u);
  EXPECT_EQ(without[2], (EnvPair{"INST_DIR", "/g"}));
  EXPECT_EQ(without[3], (EnvPair{"INST_MC_DIR", "/g"}));
  auto with = hook_environment_pairs("N", "k", "/g", std::filesystem::path("/j/bin/java"));
  ASSERT_EQ(with.size(), 5u);
  EXPECT_EQ(with[4], (EnvPair{"INST_JAVA", "/j/bin/java"}));
}

TEST(DedicatedGpuEnvironment, ByRequestAndCard) {
  struct Case {
    bool asked;
    GraphicsInfo graphics;
    std::vector<EnvPair> expected;
  };
  std::vector<EnvPair> nvidia{{"__NV_PRIME_RENDER_OFFLOAD", "1"},
                              {"__VK_LAYER_NV_optimus", "NVIDIA_only"},
                              {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}};
  for (const Case& c : std::vector<Case>{
           {false, {true, true}, {}},
           {true, {false, false}, {}},
           {true, {false, true}, {}},
           {true, {true, true}, nvidia},
           {true, {true, false}, {{"DRI_PRIME", "1"}}},
       }) {
    EXPECT_EQ(dedicated_gpu_environment(c.asked, c.graphics), c.expected)
        << c.asked << c.graphics.second_gpu << c.graphics.nvidia;
  }
}

}  // namespace
}  // namespace corvane::launch
