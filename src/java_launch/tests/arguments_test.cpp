#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "corvane/test/temp_home.hpp"
#include "java_launch/arguments.hpp"
#include "java_launch/eula.hpp"

namespace corvane::java_launch {
namespace {

namespace fs = std::filesystem;

TEST(Placeholders, FillKnownNamesOnceAndLeaveTheRest) {
  const Placeholders table{{"a", "1"}, {"nested", "${a}"}, {"empty", ""}};
  struct Case {
    std::string text, filled;
  };
  for (const auto& c : {Case{"${a}", "1"}, Case{"x${a}y${a}", "x1y1"}, Case{"${unknown}", "${unknown}"},
                        Case{"${nested}", "${a}"}, Case{"end ${a", "end ${a"}, Case{"${a}${", "1${"},
                        Case{"${empty}", ""}, Case{"plain", "plain"}, Case{"${a}}", "1}"}}) {
    EXPECT_EQ(substitute_placeholders(c.text, table), c.filled) << c.text;
  }
}

TEST(ServerAddress, SplitsHostAndPort) {
  struct Case {
    std::string text;
    ServerAddress address;
  };
  for (const auto& c : {Case{"mc.example.org", {"mc.example.org", 25565}},
                        Case{"mc.example.org:25570", {"mc.example.org", 25570}},
                        Case{"mc.example.org:+80", {"mc.example.org", 80}},
                        Case{"[2001:db8::1]:25570", {"2001:db8::1", 25570}},
                        Case{"2001:db8::1", {"2001:db8::1", 25565}},
                        Case{"host:99999", {"host:99999", 25565}}, Case{"host:", {"host:", 25565}},
                        Case{"host:+", {"host:+", 25565}}, Case{"host:-1", {"host:-1", 25565}},
                        Case{"host:x1", {"host:x1", 25565}}}) {
    EXPECT_EQ(split_server_address(c.text), c.address) << c.text;
  }
}

TEST(CollectArguments, TakesTextsAndTheItemsWhoseRulesAllow) {
  const Record items = {"--plain",
                        {{"rules", {{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}},
                         {"value", {"--width", "${resolution_width}", 5}}},
                        {{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}, {"value", "-XstartOnFirstThread"}},
                        {{"value", "no rules"}},
                        7};
  const std::vector<std::string> none;
  const std::vector<std::string> resolution{"has_custom_resolution"};
  EXPECT_EQ(collect_arguments(items, os_name, none), std::vector<std::string>{"--plain"});
  EXPECT_EQ(collect_arguments(items, os_name, resolution),
            (std::vector<std::string>{"--plain", "--width", "${resolution_width}"}));
  EXPECT_TRUE(collect_arguments(Record("text"), os_name, none).empty());
}

class BuildArguments : public ::testing::Test {
 protected:
  BuildArguments() {
    inputs.game_root = root.path();
    inputs.game_folder = game.path();
    inputs.natives_folder = root.path() / "natives" / "v";
    inputs.java = "/jdk/bin/java";
    inputs.session = {"Steve", "uuid-1", "secret-token", "xuid-1", std::nullopt};
  }
  // The words after the main class.
  std::vector<std::string> game_words(const launch::Command& command, const std::string& main = "Main") const {
    auto at = std::find(command.args.begin(), command.args.end(), main);
    return {at + 1, command.args.end()};
  }
  test::TempDir root, game;
  LaunchInputs inputs;
};

TEST_F(BuildArguments, OldAndNewFormsWithTheLaunchersOwnWords) {
  const Record record = {
      {"id", "1.12"},
      {"mainClass", "Main"},
      {"minecraftArguments", "--username ${auth_player_name}\u3000--session ${auth_session}  --size ${resolution_width}"},
      {"arguments", {{"jvm", {"-Dnew=${version_type}"}}, {"game", {"--new"}}}},
      {"logging", {{"client", {{"argument", "-Dlog=${path}"}, {"file", {{"id", "client.xml"}}}}}}},
      {"libraries", {{{"name", "a:b:1"}, {"downloads", {{"artifact", {{"path", "a/b.jar"}}}}}}}}};
  inputs.extra_jvm_words = {"-Dmine=${natives_directory}"};
  inputs.memory_mb = 2048;
  inputs.server = "[::1]:25570";
  auto command = build_arguments(record, inputs);
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->program, "/jdk/bin/java");
  EXPECT_EQ(command->working_folder, game.path());
  EXPECT_TRUE(command->env.empty());
  const std::string class_path = (root.path() / "libraries/a/b.jar").string() + ":" +
                                 (root.path() / "versions/1.12/1.12.jar").string();
  const std::vector<std::string> expected{"-Xmx2048M",
                                          "-Dlog4j2.formatMsgNoLookups=true",
                                          "-Dlog=" + (root.path() / "assets/log_configs/client.xml").string(),
                                          "-Djava.library.path=" + inputs.natives_folder.string(),
                                          "-cp",
                                          class_path,
                                          "-Dnew=release",
                                          "-Dmine=${natives_directory}",
                                          "Main",
                                          "--username",
                                          "Steve",
                                          "--session",
                                          "token:secret-token:uuid-1",
                                          "--size",
                                          "",
                                          "--new",
                                          "--server",
                                          "::1",
                                          "--port",
                                          "25570"};
  EXPECT_EQ(command->args, expected);
  EXPECT_TRUE(fs::is_directory(inputs.natives_folder));
}

// A version whose templates carry the rule-guarded window and quick-play words gets them
// filled; one without gets the launcher's words appended.
TEST_F(BuildArguments, WindowSizeAndServerFromTemplatesOrAppended) {
  inputs.window = std::pair{854u, 480u};
  inputs.server = "mc.example.org:25570";
  const Record guarded = {
      {"id", "1.21"},
      {"mainClass", "Main"},
      {"arguments",
       {{"game",
         {{{"rules", {{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}},
           {"value", {"--width", "${resolution_width}", "--height", "${resolution_height}"}}},
          {{"rules", {{{"action", "allow"}, {"features", {{"is_quick_play_multiplayer", true}}}}}},
           {"value", {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}}}}}}}};
  auto filled = build_arguments(guarded, inputs);
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(game_words(*filled), (std::vector<std::string>{"--width", "854", "--height", "480",
                                                           "--quickPlayMultiplayer", "mc.example.org:25570"}));

  const Record plain = {{"id", "1.8"}, {"mainClass", "Main"}, {"minecraftArguments", "--demo"}};
  auto appended = build_arguments(plain, inputs);
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(game_words(*appended), (std::vector<std::string>{"--demo", "--width", "854", "--height", "480",
                                                             "--server", "mc.example.org", "--port", "25570"}));
}

TEST_F(BuildArguments, MissingKeysFailBeforeAnythingIsWritten) {
  struct Case {
    Record record;
    std::string error;
  };
  for (const auto& c : {Case{{{"mainClass", "Main"}}, "The version file has no id"},
                        Case{{{"id", "v"}}, "The version file has no mainClass"},
                        Case{{{"id", "v"}, {"mainClass", 3}}, "The version file has no mainClass"}}) {
    auto command = build_arguments(c.record, inputs);
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(inputs.natives_folder));
}

TEST(Eula, OnlyAnExactLineCountsAsAgreement) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "new" / "server";
  EXPECT_FALSE(eula_accepted(folder));
  ASSERT_TRUE(write_eula(folder));
  EXPECT_TRUE(eula_accepted(folder));
  EXPECT_TRUE(test::read_file(folder / "eula.txt").ends_with(").\neula=true\n"));
  struct Case {
    std::string text;
    bool accepted;
  };
  for (const auto& c : {Case{"eula=TRUE\n", false}, Case{"  eula=true  \r\n", true}, Case{"#eula=true\n", false},
                        Case{"eula=false\n", false}, Case{"\xff\xfe\neula=true\n", false}}) {
    test::write_file(folder / "eula.txt", c.text);
    EXPECT_EQ(eula_accepted(folder), c.accepted) << c.text;
  }
}

}  // namespace
}  // namespace corvane::java_launch
