// `play` of a Java instance, end to end: the program signs in against the fake Microsoft
// services (tokens in a real gnome-keyring of a private D-Bus session), downloads the version
// from the fake Mojang service and starts real Java 17 on a small game jar compiled here,
// which prints what it was started with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "account/session.hpp"
#include "cli/play_commands.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_microsoft.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "multiplayer/server_list.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using test::FakeMicrosoft;

const fs::path jdk17 = "/usr/lib/jvm/java-17-openjdk-amd64";

// The test game, compiled once per run of the tests.
const std::string& game_jar() {
  static const std::string jar = [] {
    test::TempDir classes;
    auto compiled = test::run_program(jdk17 / "bin" / "javac",
                                      {"-d", classes.path().string(), CORVANE_TEST_DATA_DIR "/test-game/Main.java"});
    EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
    return test::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                           {"testgame/Main.class", test::read_file(classes.path() / "testgame" / "Main.class")}});
  }();
  return jar;
}

std::vector<std::string> lines_with(const std::string& out, std::string_view prefix) {
  std::vector<std::string> found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  return found;
}

std::string one_line(const std::string& out, std::string_view prefix) {
  auto found = lines_with(out, prefix);
  return found.empty() ? std::string() : found.front();
}

bool process_alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) != "Z";
}

class PlayCommand : public test::HomeTest {
 protected:
  PlayCommand() {
    mojang.use();
    auto file = mojang.version_file();
    const std::string& jar = game_jar();
    file["downloads"]["client"] = {{"sha1", digest::sha1_hex(jar)},
                                   {"size", jar.size()},
                                   {"url", mojang.add("/files/game.jar", jar)}};
    file["mainClass"] = "testgame.Main";
    file["arguments"] = {
        {"game",
         {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
          "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
          "--accessToken", "${auth_access_token}"}},
        {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}};
    mojang.set_version_file(file);
  }

  fs::path game_root() const { return home.launcher_home() / "minecraft"; }

  std::map<std::string, std::optional<std::string>> environment() const {
    auto env = home.environment();
    for (const auto& [name, value] : fake.environment()) env[name] = value;
    for (const auto& [name, value] : mojang.environment()) env[name] = value;
    env["CORVANE_TEST_SKIP_WAITS"] = "1";
    env["CORVANE_NO_KEYCHAIN"] = std::nullopt;
    env["HOME"] = (home.root() / "user").string();
    env["XDG_DATA_HOME"] = (home.root() / "keyrings-data").string();
    env["XDG_RUNTIME_DIR"] = (home.root() / "run").string();
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    env["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0";
    env["LSAN_OPTIONS"] = "suppressions=" CORVANE_TEST_DATA_DIR "/lsan-libsecret.supp";
    return env;
  }

  // The launcher in a private D-Bus session whose login keyring keeps its files in the home.
  // The keyring daemon may outlive the session: it keeps none of our output streams open.
  std::vector<std::string> session_words(const std::vector<std::string>& args) const {
    fs::create_directories(home.root() / "user");
    fs::create_directories(home.root() / "run");
    fs::permissions(home.root() / "run", fs::perms::owner_all);
    std::vector<std::string> words = {"--", "/bin/sh", "-c",
                                      "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 97; "
                                      "exec \"$@\"",
                                      "sh", test::launcher_path().string()};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
  test::RunResult launcher(const std::vector<std::string>& args) const {
    test::RunOptions options;
    options.env = environment();
    return test::run_program("/usr/bin/dbus-run-session", session_words(args), options);
  }
  void ok(const std::vector<std::string>& args) const {
    auto result = launcher(args);
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  }

  // A signed-in account and the Java instance J of the fake's version.
  void set_up_instance(const std::vector<std::string>& java_options) {
    ok({"account", "sign-in"});
    ok({"instance", "create", "J", "--minecraft", test::FakeMojang::version_id});
    std::vector<std::string> java{"instance", "java", "J"};
    java.insert(java.end(), java_options.begin(), java_options.end());
    ok(java);
  }

  void expect_no_token(const std::string& text) const {
    for (const auto& secret : fake.secrets()) EXPECT_THAT(text, Not(HasSubstr(secret)));
  }

  FakeMicrosoft fake;
  test::FakeMojang mojang;
};

TEST_F(PlayCommand, StartsJava17WithThePlannedCommandAndEndsWithItsExitCode) {
  ASSERT_NO_FATAL_FAILURE(set_up_instance({"--memory", "512", "--args", "-Dgame.exit=7"}));
  auto played = launcher({"play", "--instance", "J", "--server", "play.example.org:25570", "--arg", "--demo"});
  ASSERT_EQ(played.exit_code, 7) << played.out << played.err;
  EXPECT_THAT(played.err, Not(HasSubstr("error:")));
  EXPECT_THAT(played.err, HasSubstr("Downloading Minecraft 1.21.4 from Mojang"));
  expect_no_token(played.err);

  const auto& out = played.out;
  EXPECT_EQ(one_line(out, "prop:java.specification.version="), "17");
  const auto jvm = lines_with(out, "jvm:");
  ASSERT_GE(jvm.size(), 3u) << out;
  EXPECT_EQ(jvm[0], "-Xmx512M");
  EXPECT_EQ(jvm[1], "-Dlog4j2.formatMsgNoLookups=true");
  EXPECT_EQ(one_line(out, "prop:log4j2.formatMsgNoLookups="), "true");
  EXPECT_THAT(jvm, Contains("-Dgame.exit=7"));
  EXPECT_THAT(jvm, Contains("-Dlog4j.configurationFile=" + (game_root() / "assets/log_configs/client-1.12.xml").string()));

  const fs::path natives = game_root() / "natives" / "1.21.4";
  EXPECT_EQ(one_line(out, "prop:java.library.path="), natives.string());
  const std::string class_path = one_line(out, "prop:java.class.path=");
  EXPECT_THAT(class_path, HasSubstr((game_root() / "libraries/com/example/plain/1.0/plain-1.0.jar").string() + ":"));
  EXPECT_TRUE(class_path.ends_with(":" + (game_root() / "versions/1.21.4/1.21.4.jar").string())) << class_path;
  EXPECT_THAT(class_path, Not(HasSubstr("/osx/")));

  const std::string game_folder = one_line(out, "prop:user.dir=");
  const std::vector<std::string> expected_args{"--username", FakeMicrosoft::player_name,
                                               "--version", "1.21.4",
                                               "--gameDir", game_folder,
                                               "--assetsDir", (game_root() / "assets").string(),
                                               "--assetIndex", "17",
                                               "--uuid", FakeMicrosoft::player_uuid,
                                               "--accessToken", fake.last_minecraft_token(),
                                               "--server", "play.example.org",
                                               "--port", "25570",
                                               "--demo"};
  EXPECT_EQ(lines_with(out, "arg:"), expected_args);
  EXPECT_TRUE(fs::is_directory(game_folder));
  EXPECT_EQ(one_line(out, "env:INST_NAME="), "J");
  EXPECT_EQ(one_line(out, "env:CORVANE_LAUNCHER_GAME_COMMAND="), "null");

  // The natives jar's "../escaped.so" stays out; its library is in place.
  EXPECT_TRUE(fs::is_regular_file(natives / "liblwjgl64.so"));
  EXPECT_FALSE(fs::exists(natives.parent_path() / "escaped.so"));
  EXPECT_FALSE(fs::exists(natives / "escaped.so"));
}

TEST_F(PlayCommand, RefusesBeforeAnythingIsDownloaded) {
  ok({"instance", "create", "J", "--minecraft", test::FakeMojang::version_id});
  // No account yet: the session is asked for first.
  auto unsigned_play = launcher({"play", "--instance", "J"});
  EXPECT_EQ(unsigned_play.exit_code, 1);
  EXPECT_THAT(unsigned_play.err, HasSubstr("error: "));

  for (const auto& option : std::vector<std::vector<std::string>>{
           {"--world", "Home"}, {"--version", "v1"}, {"--creative"}, {"--join", "CODE"}, {"--account", "x"}}) {
    std::vector<std::string> args{"play", "--instance", "J"};
    args.insert(args.end(), option.begin(), option.end());
    auto refused = launcher(args);
    EXPECT_EQ(refused.exit_code, 1) << option[0];
    EXPECT_THAT(refused.err,
              HasSubstr("error: J plays Minecraft: Java Edition: --version, --world, --creative, --join and --account are for "
              "Corvane instances.\n"));
  }
  EXPECT_FALSE(fs::exists(game_root() / "versions" / "1.21.4"));
}

// The installed version is read while the session is asked for; the session still speaks first.
TEST_F(PlayCommand, TheSessionsErrorComesBeforeWhatTheInstalledVersionSays) {
  ok({"instance", "create", "J", "--minecraft", test::FakeMojang::version_id});
  const fs::path folder = game_root() / "versions" / test::FakeMojang::version_id;
  fs::create_directories(folder);
  test::write_file(folder / (std::string(test::FakeMojang::version_id) + ".json"), "{ broken");
  test::write_file(folder / ".downloaded", "");

  auto unsigned_play = launcher({"play", "--instance", "J"});
  EXPECT_EQ(unsigned_play.exit_code, 1);
  EXPECT_THAT(unsigned_play.err, HasSubstr(account::missing_sign_in_text));
  EXPECT_THAT(unsigned_play.err, Not(HasSubstr(".json")));

  ok({"account", "sign-in"});
  auto broken = launcher({"play", "--instance", "J"});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_THAT(broken.err, HasSubstr((folder / (std::string(test::FakeMojang::version_id) + ".json")).string() + ": "));
}

TEST_F(PlayCommand, AFailedPreLaunchCommandStopsTheStartWithItsLastLines) {
  ASSERT_NO_FATAL_FAILURE(set_up_instance({}));
  ok({"instance", "launch", "J", "--pre-launch", "sh -c 'seq 1 30 >&2; exit 3'"});
  auto played = launcher({"play", "--instance", "J"});
  EXPECT_EQ(played.exit_code, 1);
  std::string lines;
  for (int i = 11; i <= 30; ++i) lines += "\n" + std::to_string(i);
  EXPECT_THAT(played.err,
              HasSubstr("error: The pre-launch command failed (exit 3), so the game did not start:" + lines + "\n"));
  EXPECT_THAT(played.out, Not(HasSubstr("started")));
}

TEST_F(PlayCommand, WhatAPreLaunchCommandLeavesRunningKeepsRunning) {
  ASSERT_NO_FATAL_FAILURE(set_up_instance({}));
  const fs::path pid_file = home.root() / "sleeper.pid";
  ok({"instance", "launch", "J", "--pre-launch", "sleep 300 & echo $! > '" + pid_file.string() + "'"});
  auto played = launcher({"play", "--instance", "J"});
  ASSERT_EQ(played.exit_code, 0) << played.err;
  EXPECT_THAT(played.out, HasSubstr("started\n"));
  const int sleeper = std::stoi(test::read_file(pid_file));
  EXPECT_TRUE(process_alive(sleeper));
  ::kill(sleeper, SIGKILL);
}

TEST_F(PlayCommand, AJavaThatCannotStartLeavesARedactedDiagnosticLog) {
  // A Java home whose program names an interpreter that does not exist: the start fails with
  // "not found" after the plan is complete.
  const fs::path fake_jdk = home.root() / "fake-jdk";
  test::write_file(fake_jdk / "release", "JAVA_VERSION=\"17.0.9\"\n");
  test::write_file(fake_jdk / "bin" / "java", "#!/nonexistent/interpreter\n");
  fs::permissions(fake_jdk / "bin" / "java", fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(set_up_instance({"--home", fake_jdk.string()}));
  ok({"instance", "launch", "J", "--post-exit", "echo \"after $INST_NAME\" >&2; exit 3"});

  auto played = launcher({"play", "--instance", "J"});
  EXPECT_EQ(played.exit_code, 1);
  // The post-exit command still runs, and the play is recorded.
  EXPECT_THAT(played.err, HasSubstr("after J\nThe post-exit command failed (exit code: 3).\n"));
  auto listed = launcher({"instance", "list", "--json"});
  for (const auto& entry : nlohmann::json::parse(listed.out))
    if (entry["name"] == "J") {
      EXPECT_TRUE(entry["last_played_ms"].is_number()) << entry.dump();
    }
  const std::string prefix = "error: Could not run " + (fake_jdk / "bin" / "java").string() + ": execute " +
                             (fake_jdk / "bin" / "java").string() + " (working directory ";
  EXPECT_THAT(played.err, HasSubstr(prefix));
  const auto at = played.err.find("; diagnostic log: ");
  ASSERT_NE(at, std::string::npos) << played.err;
  const fs::path log = played.err.substr(at + 18, played.err.find('\n', at) - at - 18);
  EXPECT_EQ(log.parent_path(), home.launcher_home() / "logs");
  EXPECT_TRUE(log.filename().string().starts_with("launch-failure-"));
  const auto text = test::read_file(log);
  EXPECT_THAT(text, HasSubstr("\"--accessToken\", \"<redacted>\""));
  EXPECT_THAT(text, HasSubstr("\"--username\", \"<redacted>\", \"--version\", \"<redacted>\""));
  EXPECT_THAT(text, HasSubstr("\"--accessToken\", \"<redacted>\"]\n"));
  EXPECT_THAT(text, HasSubstr("error: execute "));
  expect_no_token(text);
  expect_no_token(played.err);
  expect_no_token(played.out);
}

TEST_F(PlayCommand, ARunningGameKeepsItsFolderFromExclusiveUse) {
  ASSERT_NO_FATAL_FAILURE(set_up_instance({"--args", "-Dgame.sleep=300"}));
  test::BackgroundProcess play("/usr/bin/dbus-run-session", session_words({"play", "--instance", "J"}), environment());
  ASSERT_TRUE(play.wait_for_line("started"));
  ASSERT_TRUE(play.wait_for_line("jvm:-Xmx4096M"));

  const fs::path instance_folder = [&] {
    auto listed = launcher({"instance", "list", "--json"});
    auto document = nlohmann::json::parse(listed.out);
    for (const auto& entry : document)
      if (entry["name"] == "J") return fs::path(entry["home"].get<std::string>());
    return fs::path();
  }();

  test::RunOptions options;
  options.timeout = std::chrono::seconds(30);
  options.env = {{"CORVANE_TEST_HELPER", "exclusive"},
                 {"HELPER_ROOT", home.launcher_home().string()},
                 {"HELPER_FOLDER", instance_folder.string()}};
  auto exclusive = test::run_program(test::lease_helper_path(), {}, options);
  EXPECT_EQ(exclusive.exit_code, 1) << exclusive.out;
  EXPECT_THAT(exclusive.out, Not(HasSubstr("ready")));

  auto deleted = launcher({"instance", "delete", "J"});
  EXPECT_EQ(deleted.exit_code, 1) << deleted.out;
  EXPECT_TRUE(fs::is_directory(instance_folder));

  // The game ends; then the launcher, and its D-Bus session with it, end by themselves (a
  // session killed instead would leave its bus daemon behind).
  int games = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (words.find("testgame.Main") != std::string::npos && words.find(instance_folder.string()) != std::string::npos) {
      ::kill(std::stoi(name), SIGKILL);
      ++games;
    }
  }
  EXPECT_EQ(games, 1);
  EXPECT_FALSE(play.wait_for_line("no such line: read to the end of the output"));
}

TEST(JavaServerAddress, ASavedServerByPositionOrNameElseTheTextItself) {
  test::TempDir folder;
  ServerList list;
  ASSERT_TRUE(server_list::add_entry(list, std::string("Home"), "home.example.org:25570"));
  ASSERT_TRUE(server_list::add_entry(list, std::string("Friends"), "friends.example.org"));
  ASSERT_TRUE(server_list::save(list, folder.path()));
  struct Case {
    std::string text, address;
  };
  for (const auto& c : {Case{"2", "friends.example.org"}, Case{"home", "home.example.org:25570"},
                        Case{"3", "3"}, Case{"other.example.org:1", "other.example.org:1"}}) {
    EXPECT_EQ(java_server_address(folder.path(), c.text), c.address) << c.text;
  }
  test::TempDir empty;
  EXPECT_EQ(java_server_address(empty.path(), "1"), "1");
}

}  // namespace
}  // namespace corvane::cli
