// Setting values from the command line, the settings output, and the two commands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <memory>
#include <random>
#include <thread>

#include "cli/set_setting.hpp"
#include "cli/settings_output.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"
#include "launch/launch.hpp"

namespace corvane::cli {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

struct Accepted {
  std::string key;
  std::string value;
  std::function<bool(const Settings&)> holds;
};

TEST(SetSetting, AcceptedValues) {
  Settings with_proxy;
  with_proxy.proxy = "http://old:1";
  with_proxy.keep_versions = 5;
  with_proxy.cache_limit_gib = 50;
  with_proxy.server_dir = "/srv";
  with_proxy.language = i18n::language_from_code("fr");
  for (const Accepted& c : std::vector<Accepted>{
           {"proxy", "", [](const Settings& s) { return !s.proxy; }},
           {"proxy", "default", [](const Settings& s) { return !s.proxy; }},
           {"proxy", "  http://127.0.0.1:8080  ", [](const Settings& s) { return s.proxy == "http://127.0.0.1:8080"; }},
           {"proxy", "socks5://host:1080", [](const Settings& s) { return s.proxy == "socks5://host:1080"; }},
           {"keep-versions", "+3", [](const Settings& s) { return s.keep_versions == 3u; }},
           {"keep-versions", "default", [](const Settings& s) { return !s.keep_versions; }},
           {"cache-limit-gib", "25", [](const Settings& s) { return s.cache_limit_gib == 25u; }},
           {"cache-limit-gib", "0", [](const Settings& s) { return s.cache_limit_gib == 0u; }},
           {"cache-limit-gib", "+100", [](const Settings& s) { return s.cache_limit_gib == 100u; }},
           {"cache-limit-gib", "default", [](const Settings& s) { return !s.cache_limit_gib; }},
           {"opening-animation", "on", [](const Settings& s) { return !s.skip_opening; }},
           {"opening-animation", "off", [](const Settings& s) { return s.skip_opening; }},
           {"prune-old-versions", "false", [](const Settings& s) { return s.prune_old_versions == false; }},
           {"install-new-versions", "true", [](const Settings& s) { return s.install_new_versions == true; }},
           {"language", "system", [](const Settings& s) { return !s.language; }},
           {"language", " system ", [](const Settings& s) { return !s.language; }},
           {"language", "default", [](const Settings& s) { return !s.language; }},
           {"language", " PT-BR ", [](const Settings& s) { return s.language == i18n::language_from_code("pt-br"); }},
           {"server-dir", "", [](const Settings& s) { return s.server_dir == std::filesystem::path(""); }},
           {"server-dir", "default", [](const Settings& s) { return !s.server_dir; }},
           {"minecraft-dir", " /games/mc", [](const Settings& s) { return s.minecraft_dir == " /games/mc"; }},
           {"while-playing", " Minimise ", [](const Settings& s) { return s.while_playing == WhilePlaying::minimize; }},
           {"while-playing", "keep", [](const Settings& s) { return s.while_playing == WhilePlaying::stay; }},
           {"game-architecture", "AUTO",
            [](const Settings& s) { return s.game_architecture == GameArchitecture::auto_; }},
           {"accent", "teal", [](const Settings& s) { return themes::format_colour(s.accent) == "teal"; }},
           {"accent", "#FF0000", [](const Settings& s) { return themes::format_colour(s.accent) == "#ff0000"; }},
           {"background", "default", [](const Settings& s) { return !s.background; }},
       }) {
    Settings s = with_proxy;
    auto r = set_setting(s, c.key, c.value);
    ASSERT_TRUE(r.has_value()) << c.key << " " << c.value << ": " << r.error();
    EXPECT_TRUE(c.holds(s)) << c.key << " '" << c.value << "'";
  }
}

TEST(SetSetting, RefusedValuesLeaveTheRecordAsItWas) {
  struct Refused {
    std::string key;
    std::string value;
    std::string message;
  };
  std::vector<Refused> cases{
      {"keep-versions", "0", "0: say a number from 1, or default"},
      {"keep-versions", "x", "x: say a number from 1, or default"},
      {"keep-versions", " 3", " 3: say a number from 1, or default"},
      {"keep-versions", "18446744073709551616", "18446744073709551616: say a number from 1, or default"},
      {"cache-limit-gib", "30", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
      {"cache-limit-gib", "5", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
      {"cache-limit-gib", "lots", "Enter a cache limit in GiB; 0 disables automatic cleanup."},
      {"opening-animation", "On", "On: say on or off"},
      {"prune-old-versions", "yes", "yes: say on or off"},
      {"install-new-versions", " on", " on: say on or off"},
      {"language", "SYSTEM", "SYSTEM: say system, en, fr, ru, de, zh, es, uk, pl or pt-br"},
      {"language", "xx", "xx: say system, en, fr, ru, de, zh, es, uk, pl or pt-br"},
      {"while-playing", "sleep", "sleep: say stay, minimize or hide"},
      {"game-architecture", "risc", "Say auto, x64 or arm64 for the game architecture."},
      {"accent", "mauve",
       "mauve: say violet, blue, teal, green, amber, red, pink, a colour like #2563eb or a hue in degrees (0 to 360)"},
      {"theme", "dark", "No setting theme."},
      {"Proxy", "default", "No setting Proxy."},
  };
  if (!is_arm64_machine())
    cases.push_back({"game-architecture", "ARM64", "Manual game architectures are available on Windows ARM only."});
  Settings before;
  before.keep_versions = 4;
  before.cache_limit_gib = 10;
  before.skip_opening = true;
  for (const Refused& c : cases) {
    Settings s = before;
    auto r = set_setting(s, c.key, c.value);
    ASSERT_FALSE(r.has_value()) << c.key << " " << c.value;
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(s, before) << c.key;
  }
  Settings s = before;
  auto proxy = set_setting(s, "proxy", "ftp://x");
  EXPECT_FALSE(proxy.has_value());
  EXPECT_EQ(s, before);
}

TEST(SetSetting, OnOffWords) {
  EXPECT_EQ(parse_on_off("on"), true);
  EXPECT_EQ(parse_on_off("true"), true);
  EXPECT_EQ(parse_on_off("off"), false);
  EXPECT_EQ(parse_on_off("false"), false);
  EXPECT_EQ(parse_on_off("ON").error(), "ON: say on or off");
  EXPECT_EQ(parse_on_off("").error(), ": say on or off");
}

class SettingsOutput : public test::HomeTest {};

TEST_F(SettingsOutput, FreshSettingsShowTheEffectiveDefaults) {
  std::string text = settings_text(settings_rows(Settings{}));
  EXPECT_EQ(text,
            "selected_version: null\n"
            "game_architecture: \"auto\"\n"
            "minecraft_dir: null\n"
            "server_dir: " +
                Json((home.launcher_home() / "server").string()).dump() +
                "\n"
                "install_new_versions: true\n"
                "prune_old_versions: true\n"
                "keep_versions: 2\n"
                "opening_animation: true\n"
                "game_args: \"\"\n"
                "proxy: null\n"
                "desktop_entry: true\n"
                "while_playing: \"stay\"\n"
                "language: \"system\"\n"
                "accent: \"violet\"\n"
                "background: null\n"
                "cache_limit_gib: 25\n"
                "no_ai: false\n");
}

TEST_F(SettingsOutput, ChosenValues) {
  Settings s;
  s.keep_versions = 0;
  s.server_dir = "/srv/mc";
  s.game_args = {"--server-thread", "a b", ""};
  s.language = i18n::language_from_code("de");
  s.skip_opening = true;
  s.accent = *themes::parse_colour("250");
  auto rows = settings_rows(s);
  EXPECT_EQ(rows["keep_versions"], 1);
  EXPECT_EQ(rows["server_dir"], "/srv/mc");
  EXPECT_EQ(rows["language"], "de");
  EXPECT_EQ(rows["opening_animation"], false);
  EXPECT_EQ(rows["accent"], "250");
  EXPECT_EQ(rows["game_args"], "--server-thread \"a b\" \"\"");
  EXPECT_EQ(launch::split_command_words(rows["game_args"].get<std::string>()), s.game_args);
  s.accent = *themes::parse_colour("212");
  EXPECT_EQ(settings_rows(s)["accent"], "blue");
  s.accent = *themes::parse_colour("#ff0000");
  EXPECT_EQ(settings_rows(s)["accent"], "#ff0000");
}

TEST_F(SettingsOutput, BackgroundCountsOnlyForAPictureTheLauncherStored) {
  auto lh = home.launcher_home();
  test::write_file(lh / "background-1.png", "png");
  std::filesystem::create_directories(lh / "background-dir");
  EXPECT_EQ(background_choice(lh, std::filesystem::path("background-1.png")), lh / "background-1.png");
  EXPECT_FALSE(background_choice(lh, std::filesystem::path("background-2.png")));  // deleted
  EXPECT_FALSE(background_choice(lh, std::filesystem::path("background-dir")));
  EXPECT_FALSE(background_choice(lh, std::filesystem::path("other.png")));
  EXPECT_FALSE(background_choice(lh, std::filesystem::path("background-x/../background-1.png")));
  EXPECT_FALSE(background_choice(lh, std::filesystem::path("background-x\\y")));
  EXPECT_FALSE(background_choice(lh, std::nullopt));
}

TEST_F(SettingsOutput, NoAiComesFromTheExtrasFile) {
  test::write_file(home.game_home() / "corvane-extras.txt", "noAi:true\n");
  EXPECT_EQ(settings_rows(Settings{})["no_ai"], true);
}

// The commands, run as the program.
class SettingsCommands : public test::HomeTest {
 protected:
  test::RunResult run(const std::vector<std::string>& args) {
    return test::run_launcher(args, {.env = home.environment()});
  }
  std::filesystem::path file() const { return home.launcher_home() / "settings.json"; }
  Json stored() const { return Json::parse(test::read_file(file())); }

  // A file with a choice in many keys, so that a change of one shows whether the rest stayed.
  void prepare() { prepare(file()); }
  static void prepare(const std::filesystem::path& settings) {
    test::write_file(settings, R"({
  "selected": "v2026.10.13",
  "following": null,
  "instance_versions_migrated": true,
  "game_architecture": "auto",
  "instance": "corvane",
  "minecraft_dir": "/games/mc",
  "server_dir": null,
  "install_new_versions": false,
  "prune_old_versions": true,
  "keep_versions": 4,
  "skip_opening": true,
  "desktop_entry": false,
  "game_args": ["--server-thread", "-Dfoo=1"],
  "proxy": "http://127.0.0.1:3128",
  "appearance": "system",
  "ping_notice_seen": true,
  "ping_off": false,
  "effects": {"glow": false, "gradients": true, "sheen": true},
  "welcomed": true,
  "owner_notice_seen": false,
  "partner_seen_secs": 1700000000,
  "partner_hidden": false,
  "while_playing": "hide",
  "accent": "teal",
  "language": "fr",
  "cache_limit_gib": 50
})");
  }
};

TEST_F(SettingsCommands, ShowsTheSettingsDocument) {
  prepare();
  auto r = run({"settings", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json doc = Json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"selected_version", "game_architecture", "minecraft_dir", "server_dir",
                                            "install_new_versions", "prune_old_versions", "keep_versions",
                                            "opening_animation", "game_args", "proxy", "desktop_entry", "while_playing",
                                            "language", "accent", "background", "cache_limit_gib", "no_ai"}));
  EXPECT_EQ(doc["minecraft_dir"], "/games/mc");
  EXPECT_EQ(doc["install_new_versions"], false);
  EXPECT_EQ(doc["keep_versions"], 4);
  EXPECT_EQ(doc["opening_animation"], false);
  EXPECT_EQ(doc["game_args"], "--server-thread -Dfoo=1");
  EXPECT_EQ(doc["proxy"], "http://127.0.0.1:3128");
  EXPECT_EQ(doc["desktop_entry"], false);
  EXPECT_EQ(doc["while_playing"], "hide");
  EXPECT_EQ(doc["accent"], "teal");
  EXPECT_EQ(doc["language"], "fr");
  EXPECT_EQ(doc["cache_limit_gib"], 50);
  EXPECT_TRUE(r.out.ends_with("}\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  \"game_architecture\": \"auto\",\n"));
  // The text form has the same members, one line each.
  auto text = run({"settings"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, settings_text(doc));
}

TEST_F(SettingsCommands, ChangeOneValueAndKeepEveryOtherKey) {
  prepare();
  Json before = stored();
  auto r = run({"settings", "keep-versions", "7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("keep_versions: 7\n"));
  Json after = stored();
  EXPECT_EQ(after["keep_versions"], 7);
  after["keep_versions"] = before["keep_versions"];
  for (const auto& [key, value] : before.items()) EXPECT_EQ(after[key], value) << key;

  r = run({"settings", "opening-animation", "on"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(stored()["skip_opening"], false);
  EXPECT_EQ(stored()["game_args"], before["game_args"]);
  r = run({"settings", "proxy", "default"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(stored().contains("proxy"));
  EXPECT_THAT(r.out, HasSubstr("proxy: null\n"));
}

TEST_F(SettingsCommands, AHandDamagedFileKeepsTheUsersOtherChoices) {
  prepare();
  // One key of the wrong type: only that key falls back to its default.
  Json damaged = stored();
  damaged["keep_versions"] = "four";
  test::write_file(file(), damaged.dump(2));
  auto r = run({"settings", "language", "de"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json after = stored();
  EXPECT_EQ(after["language"], "de");
  EXPECT_TRUE(after["keep_versions"].is_null()) << "back to its default, unset";
  for (const char* key : {"minecraft_dir", "proxy", "accent", "cache_limit_gib", "game_args", "while_playing"})
    EXPECT_EQ(after[key], damaged[key]) << key;

  // A file that cannot be read at all is set aside before the save replaces it.
  const std::string broken = "{\"accent\": \"teal\", \"proxy\": ";
  test::write_file(file(), broken);
  r = run({"settings", "language", "fr"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_file(file().string() + ".bad"), broken);
  EXPECT_EQ(stored()["language"], "fr");
}

// A settings file that exists but cannot be read is neither shown as defaults nor replaced.
// File modes do not stop root, so the commands then run as another user.
TEST_F(SettingsCommands, AnUnreadableFileFailsTheCommandAndStaysAsItWas) {
  prepare();
  const std::string before = test::read_file(file());
  ::chmod(file().c_str(), 0600);
  const bool root = ::geteuid() == 0;
  if (root) {
    // The other user may walk and write every folder of the home, only not read the file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.root()))
      if (entry.is_directory()) ::chmod(entry.path().c_str(), 0777);
    ::chmod(home.root().c_str(), 0777);
  } else {
    ::chmod(file().c_str(), 0);
  }
  auto run_as_other = [&](std::vector<std::string> args) {
    if (!root) return run(args);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", test::launcher_path().string()});
    return test::run_program("/usr/bin/setpriv", args, {.env = home.environment()});
  };
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"settings", "language", "de"}, {"game-args", "--demo"}, {"settings"}, {"--json", "game-args"}}) {
    auto r = run_as_other(args);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    // The start's instance pinning warns about the same file first.
    EXPECT_THAT(r.err, ::testing::EndsWith("\nerror: " + file().string() + ": Permission denied\n")) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::read_file(file()), before);
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".bad"));
  }
}

TEST_F(SettingsCommands, TheProxyPasswordNeverShows) {
  test::write_file(file(), R"({"proxy": "http://ann:s3cret@127.0.0.1:3128"})");
  for (const auto& args : std::vector<std::vector<std::string>>{{"settings"}, {"--json", "settings"}}) {
    auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("http://ann:***@127.0.0.1:3128"));
    EXPECT_THAT(r.out + r.err, ::testing::Not(HasSubstr("s3cret")));
  }
  auto r = run({"settings", "proxy", "socks5://bob:hunter2@127.0.0.1:1080"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("socks5://bob:***@127.0.0.1:1080"));
  EXPECT_THAT(r.out + r.err, ::testing::Not(HasSubstr("hunter2")));
  // Only the listing hides it: the file keeps what the user set.
  EXPECT_EQ(stored()["proxy"], "socks5://bob:hunter2@127.0.0.1:1080");
}

TEST_F(SettingsCommands, BadValuesFailWithTheirMessageAndChangeNothing) {
  prepare();
  std::string before = test::read_file(file());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"settings", "keep-versions", "0"}, "error: 0: say a number from 1, or default\n"},
           {{"settings", "cache-limit-gib", "30"},
            "error: Enter a cache limit in GiB; 0 disables automatic cleanup.\n"},
           {{"settings", "opening-animation", "On"}, "error: On: say on or off\n"},
           {{"settings", "proxy"}, "error: settings KEY VALUE: the value is missing\n"},
           {{"--json", "settings", "language", "xx"},
            "error: xx: say system, en, fr, ru, de, zh, es, uk, pl or pt-br\n"},
       }) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::read_file(file()), before);
  }
  EXPECT_EQ(run({"settings", "theme", "dark"}).exit_code, 2);
}

TEST_F(SettingsCommands, GameArgsShowAndReplace) {
  auto r = run({"game-args"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "No extra game arguments.\n");
  r = run({"game-args", "--server-thread \"My World\""});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Game arguments: --server-thread \"My World\"\n");
  EXPECT_EQ(stored()["game_args"], Json::parse(R"(["--server-thread", "My World"])"));
  r = run({"--json", "game-args"});
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"game_args": "--server-thread \"My World\"",
                                                "parsed": ["--server-thread", "My World"]})"));
  r = run({"game-args", "--server-thread"});
  EXPECT_EQ(r.out, "Game arguments: --server-thread\n");
  r = run({"game-args", "", "--json"});
  EXPECT_EQ(r.out, "{\n  \"game_args\": \"\",\n  \"parsed\": []\n}\n");
  EXPECT_FALSE(stored().contains("game_args"));
}

// Kills `runs` saves of the program in the launcher home `folder`, each after a seeded number
// of the save's own file events (not after a time); after each, the folder holds at most one
// temporary file and settings.json parses with the old value or the new one. Adds the kills
// that landed inside a save to `killed_mid_save`.
void kill_saves(const std::filesystem::path& folder, const std::vector<char*>& envp, int runs, unsigned seed,
                int& killed_mid_save) {
  const std::string program = test::launcher_path().string();
  int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, folder.c_str(), IN_ALL_EVENTS), 0);
  auto drain = [&] {
    char buffer[4096];
    int n = 0;
    for (ssize_t got; (got = ::read(events, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++n;
    return n;
  };
  auto stored = [&] { return Json::parse(test::read_file(folder / "settings.json")); };

  std::mt19937 random(seed);
  for (int run = 0; run < runs; ++run) {
    std::string value = std::to_string(5 + run % 2);
    std::vector<std::string> words{program, "settings", "keep-versions", value};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    drain();
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(child, 0);

    const int wanted = static_cast<int>(random() % 14);
    int seen = 0;
    bool ended = false;
    while (seen < wanted && !ended) {
      pollfd fds[2] = {{events, POLLIN, 0}, {child, POLLIN, 0}};
      // A guard against a child that hangs; the events come long before.
      ASSERT_GT(::poll(fds, 2, 60000), 0);
      seen += drain();
      ended = fds[1].revents != 0;
    }
    if (!ended && ::kill(pid, SIGKILL) == 0 && seen > 0) ++killed_mid_save;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(child);

    int temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      auto name = entry.path().filename().string();
      if (name.starts_with("settings.") && name.ends_with(".tmp")) ++temporaries;
    }
    ASSERT_LE(temporaries, 1) << folder << " after run " << run;
    Json doc = stored();
    ASSERT_TRUE(doc["keep_versions"] == 4 || doc["keep_versions"] == 5 || doc["keep_versions"] == 6) << doc.dump();
    ASSERT_EQ(doc["proxy"], "http://127.0.0.1:3128");
  }
  ::close(events);
}

// Saves killed at random moments, the moment between the temporary file and the rename
// included: the folder never holds more than one temporary file, and settings.json always
// parses with the old value or the new one. CORVANE_TEST_KILL_RUNS sets how many saves
// are killed (bench/settings-kill-loop.sh runs the full 1,000). The kills run in a few
// homes at once, each home's saves one after another.
TEST_F(SettingsCommands, KilledSavesLeaveAWholeFileAndAtMostOneTemporaryFile) {
  int runs = 50;
  if (const char* given = std::getenv("CORVANE_TEST_KILL_RUNS")) runs = std::atoi(given);
  constexpr int lanes = 4;
  std::vector<std::unique_ptr<test::TempHome>> homes;
  for (int lane = 0; lane < lanes; ++lane) homes.push_back(std::make_unique<test::TempHome>());

  // Each child's environment: this one with its home's variables.
  std::map<std::string, std::string> inherited;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) inherited[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::vector<std::string>> entries(lanes);
  std::vector<std::vector<char*>> envps(lanes);
  for (int lane = 0; lane < lanes; ++lane) {
    prepare(homes[lane]->launcher_home() / "settings.json");
    auto vars = inherited;
    for (const auto& [k, v] : homes[lane]->environment())
      if (v) vars[k] = *v;
    for (const auto& [k, v] : vars) entries[lane].push_back(k + "=" + v);
    for (auto& entry : entries[lane]) envps[lane].push_back(entry.data());
    envps[lane].push_back(nullptr);
  }

  std::vector<int> killed(lanes, 0);
  std::vector<std::thread> threads;
  for (int lane = 0; lane < lanes; ++lane) {
    const int share = runs / lanes + (lane < runs % lanes ? 1 : 0);
    threads.emplace_back([&, lane, share] {
      kill_saves(homes[lane]->launcher_home(), envps[lane], share, 20261217u + lane, killed[lane]);
    });
  }
  for (auto& thread : threads) thread.join();
  int killed_mid_save = 0;
  for (int k : killed) killed_mid_save += k;
  // The seeded moments reach into the saves, not only before them.
  EXPECT_GT(killed_mid_save, runs / 4);
}

}  // namespace
}  // namespace corvane::cli
