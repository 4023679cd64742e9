// The `instance` commands, run as the program itself on fresh data homes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_loaders.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "worlds/tests/world_fixture.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class InstanceCommands : public test::HomeTest {
 protected:
  using Env = std::map<std::string, std::optional<std::string>>;

  test::RunResult run(const std::vector<std::string>& args, const Env& extra = {}) const {
    test::RunOptions o;
    o.env = home.environment();
    o.env["CORVANE_LAUNCHER_LINUX_TOOLS"] = std::nullopt;
    for (const auto& [k, v] : extra) o.env[k] = v;
    return test::run_launcher(args, o);
  }
  // Runs a command that must succeed.
  std::string ok(const std::vector<std::string>& args, const Env& extra = {}) const {
    auto r = run(args, extra);
    EXPECT_EQ(r.exit_code, 0) << testing::PrintToString(args) << "\n" << r.err;
    return r.out;
  }
  ordered_json ok_json(std::vector<std::string> args, const Env& extra = {}) const {
    args.push_back("--json");
    auto out = ok(args, extra);
    EXPECT_TRUE(out.ends_with("}\n") || out.ends_with("]\n")) << out;
    return ordered_json::parse(out);
  }
  // A command that must fail with exit code 1, "error: {message}" and nothing on stdout.
  void fails(const std::vector<std::string>& args, const std::string& message, const Env& extra = {}) const {
    auto r = run(args, extra);
    EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(args) << "\n" << r.out;
    EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    EXPECT_EQ(r.err, "error: " + message + "\n") << testing::PrintToString(args);
  }

  fs::path game() const { return home.game_home(); }
  fs::path store_file() const { return home.launcher_home() / "instances.json"; }
  ordered_json stored() const { return ordered_json::parse(test::read_file(store_file())); }
  std::optional<std::string> selected_setting() const {
    auto settings = ordered_json::parse(test::read_file(home.launcher_home() / "settings.json"));
    if (!settings.contains("instance")) return std::nullopt;
    return settings["instance"].get<std::string>();
  }
  std::vector<std::string> listed(const char* member) const {
    std::vector<std::string> out;
    for (const auto& entry : ok_json({"instance", "list"})) out.push_back(entry[member].get<std::string>());
    return out;
  }
};

TEST_F(InstanceCommands, FreshHomeListsTheGamesOwnInstance) {
  const std::string line = "* Corvane (corvane)\n    " + game().string() + "\n";
  EXPECT_EQ(ok({"instance"}), line);
  EXPECT_EQ(ok({"instance", "list"}), line);
  auto list = ok_json({"instance", "list"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dump(), ordered_json({{"id", "corvane"},
                                          {"name", "Corvane"},
                                          {"kind", "Default"},
                                          {"home", game().string()},
                                          {"icon", nullptr},
                                          {"group", nullptr},
                                          {"selected", true},
                                          {"version", nullptr},
                                          {"version_label", nullptr},
                                          {"java", nullptr},
                                          {"played_secs", 0},
                                          {"last_played_ms", nullptr}})
                                .dump());
  EXPECT_FALSE(fs::exists(store_file()));  // listing writes nothing
}

TEST_F(InstanceCommands, CreateListsInTheStoresOrder) {
  auto made = ok_json({"instance", "create", "Survival"});
  EXPECT_EQ(made["id"], "survival");
  EXPECT_EQ(made["kind"], "own");
  EXPECT_EQ(made["home"], (game() / "instances" / "survival").string());
  EXPECT_EQ(made["selected"], false);
  EXPECT_TRUE(fs::is_directory(game() / "instances" / "survival"));
  EXPECT_EQ(ok({"instance", "create", "alpha"}),
            "  alpha (alpha)\n    " + (game() / "instances" / "alpha").string() + "\n");
  ok({"instance", "create", "Beta"});
  ok({"instance", "group", "alpha", "Zed"});
  // No group first, then by group, then by lower-cased name; the game's own instance leads.
  EXPECT_EQ(listed("name"), (std::vector<std::string>{"Corvane", "Beta", "Survival", "alpha"}));
  auto list = ok_json({"instance", "list"});
  int selected = 0;
  for (const auto& entry : list) {
    selected += entry["selected"].get<bool>();
    std::vector<std::string> keys;
    for (const auto& item : entry.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kind", "home", "icon", "group", "selected", "version",
                                              "version_label", "java", "played_secs", "last_played_ms"}));
  }
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(list[1]["kind"], "Own");
  EXPECT_EQ(list[3]["group"], "Zed");

  fails({"instance", "create", "SURVIVAL"}, "There is already an instance called SURVIVAL. Choose another name.");
  fails({"instance", "create", "Copy", "--copy", "nope"},
        "No instance nope: corvane-launcher instance list shows them");
}

TEST_F(InstanceCommands, CreateCopiesAnotherInstance) {
  ok({"instance", "create", "Source"});
  test::write_file(game() / "instances" / "source" / "options.txt", "fov:90\n");
  test::write_file(game() / "instances" / "source" / "saves" / "World" / "level.dat", "x");
  auto copy = ok_json({"instance", "create", "Second", "--copy", "source"});
  const fs::path home = copy["home"].get<std::string>();
  EXPECT_EQ(test::read_file(home / "options.txt"), "fov:90\n");
  EXPECT_TRUE(fs::exists(home / "saves" / "World" / "level.dat"));
}

TEST_F(InstanceCommands, RenameGroupAndIcon) {
  ok({"instance", "create", "Survival"});
  ok({"instance", "create", "Other"});
  auto renamed = ok_json({"instance", "rename", "survival", "  survival  "});
  EXPECT_EQ(renamed["name"], "survival");
  EXPECT_EQ(renamed["id"], "survival");
  EXPECT_TRUE(fs::is_directory(game() / "instances" / "survival"));  // the folder keeps its name
  fails({"instance", "rename", "survival", "OTHER"}, "There is already an instance called OTHER. Choose another name.");
  fails({"instance", "rename", "survival", "corvane"},
        "There is already an instance called corvane. Choose another name.");
  fails({"instance", "rename", "survival", " \t "}, "An instance needs a name.");
  fails({"instance", "rename", "nope", "x"}, "No instance nope: corvane-launcher instance list shows them");
  EXPECT_EQ(stored()["instances"]["survival"]["name"], "survival");

  EXPECT_EQ(ok_json({"instance", "group", "survival", " Modded "})["group"], "Modded");
  EXPECT_EQ(ok({"instance", "group", "Other", "Vanilla"}),
            "  Other (other)  [Vanilla]\n    " + (game() / "instances" / "other").string() + "\n");
  EXPECT_EQ(ok_json({"instance", "group", "survival", "   "})["group"], nullptr);
  EXPECT_EQ(ok_json({"instance", "group", "other"})["group"], nullptr);
  EXPECT_FALSE(stored()["instances"]["other"].contains("group"));

  struct Case {
    std::string typed;
    ordered_json icon;
  };
  for (const Case& c : std::vector<Case>{{"#3FA7D6", {{"colour", "#3fa7d6"}}},
                                         {" none", {{"texture", "none"}}},
                                         {"grass_block", {{"texture", "grass_block"}}},
                                         {"none", nullptr}}) {
    EXPECT_EQ(ok_json({"instance", "icon", "survival", c.typed})["icon"], c.icon) << c.typed;
  }
  for (const char* bad : {"#3fa7d", "Grass_Block", "minecraft:stone"})
    fails({"instance", "icon", "survival", bad},
          std::string(bad) + ": give a block or item name (grass_block) or a colour (#3fa7d6)");
}

TEST_F(InstanceCommands, SelectMarksPlaysInstance) {
  ok({"instance", "create", "Survival"});
  EXPECT_EQ(ok({"instance", "select", "SURVIVAL"}),
            "* Survival (survival)\n    " + (game() / "instances" / "survival").string() + "\n");
  EXPECT_EQ(selected_setting(), "survival");
  EXPECT_THAT(ok({"instance", "list"}), HasSubstr("\n* Survival (survival)\n"));
  auto list = ok_json({"instance", "list"});
  EXPECT_EQ(list[0]["selected"], false);
  EXPECT_EQ(list[1]["selected"], true);

  // The game's own instance is the fallback, so choosing it clears the setting.
  EXPECT_EQ(ok_json({"instance", "select", "Corvane"})["selected"], true);
  EXPECT_EQ(selected_setting(), std::nullopt);
  fails({"instance", "select", "nope"}, "No instance nope: corvane-launcher instance list shows them");

  // A settings file that is no record is named and kept aside; one that cannot be read stays.
  const fs::path settings = home.launcher_home() / "settings.json";
  test::write_file(settings, "{ broken");
  auto r = run({"instance", "select", "survival"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("(it is kept as settings.json.bad)"));
  EXPECT_EQ(test::read_file(home.launcher_home() / "settings.json.bad"), "{ broken");
  EXPECT_EQ(selected_setting(), "survival");
  fs::remove(settings);
  fs::create_directory(settings);
  auto unreadable = run({"instance", "select", "corvane"});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_THAT(unreadable.err, HasSubstr("\nerror: " + settings.string() + ": "));
  EXPECT_TRUE(fs::is_directory(settings));
}

TEST_F(InstanceCommands, DeleteGoesToTheTrashAndClearsTheSelection) {
  ok({"instance", "create", "Survival"});
  test::write_file(game() / "instances" / "survival" / "options.txt", "fov:90\n");
  ok({"instance", "select", "Survival"});
  EXPECT_EQ(ok({"instance", "delete", "Survival"}), "Survival is in the Trash.\n");

  // The freedesktop trash: the folder in files/, its record in info/.
  const fs::path trash = home.root() / "xdg-data" / "Trash";
  EXPECT_EQ(test::read_file(trash / "files" / "survival" / "options.txt"), "fov:90\n");
  const std::string info = test::read_file(trash / "info" / "survival.trashinfo");
  EXPECT_THAT(info, StartsWith("[Trash Info]\nPath="));
  EXPECT_THAT(info, HasSubstr("/instances/survival\n"));
  EXPECT_THAT(
      info, ::testing::MatchesRegex(
                "\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
  EXPECT_FALSE(fs::exists(game() / "instances" / "survival"));
  EXPECT_EQ(selected_setting(), std::nullopt);
  EXPECT_FALSE(stored()["instances"].contains("survival"));
  EXPECT_EQ(listed("id"), (std::vector<std::string>{"corvane"}));

  // With CORVANE_LAUNCHER_TRASH, a plain folder takes it; --json names the id.
  test::TempDir plain;
  ok({"instance", "create", "Second Try"});
  auto deleted = ok_json({"instance", "delete", "second try"}, {{"CORVANE_LAUNCHER_TRASH", plain.path().string()}});
  EXPECT_EQ(
      deleted.dump(),
      ordered_json({{"deleted", "second-try"}, {"trashed", (game() / "instances" / "second-try").string()}}).dump());
  EXPECT_TRUE(fs::is_directory(plain.path() / "second-try"));

  fails({"instance", "delete", "nope"}, "No instance nope: corvane-launcher instance list shows them");
  auto own = run({"instance", "delete", "corvane"});
  EXPECT_EQ(own.exit_code, 1);
  EXPECT_THAT(own.err, HasSubstr("is the game's own folder: it can't be deleted."));
  EXPECT_TRUE(fs::is_directory(game()));
}

TEST_F(InstanceCommands, JavaSettings) {
  test::FakeMojang mojang;
  const Env env = mojang.environment();
  auto java = ok_json({"instance", "create", "J", "--minecraft", " latest "}, env);
  EXPECT_EQ(java["java"].dump(), R"({"minecraft":"1.21.4"})");
  EXPECT_EQ(ok({"instance", "list"}, env).find("  J (j)  Minecraft 1.21.4 (Java Edition)\n") != std::string::npos,
            true);
  EXPECT_EQ(ok_json({"instance", "create", "S", "--minecraft", "snapshot"}, env)["java"]["minecraft"], "25w01a");
  EXPECT_EQ(ok_json({"instance", "create", "S2", "--minecraft", "latest-snapshot"}, env)["java"]["minecraft"],
            "25w01a");
  EXPECT_EQ(ok_json({"instance", "create", "R", "--minecraft", "release"}, env)["java"]["minecraft"], "1.21.4");
  fails({"instance", "create", "X", "--minecraft", " 9.9 "},
        "Minecraft has no version 9.9. `corvane-launcher instance versions` lists them.", env);

  fails({"instance", "java", "J", "--window", "0x720"}, "0x720 isn't a window size: 1280x720, or default.");
  fails({"instance", "java", "nope", "--window", " 12x "}, "12x isn't a window size: 1280x720, or default.");
  const std::string before = test::read_file(store_file());
  auto set = ok_json({"instance", "java", "J", "--memory", "4096", "--args", "  -XX:+UseG1GC  ", "--window",
                      "1280 \xC3\x97 720", "--home", "/opt/jdk"});
  EXPECT_EQ(
      set["java"].dump(),
      R"({"minecraft":"1.21.4","home":"/opt/jdk","memory_mb":4096,"jvm_args":"-XX:+UseG1GC","window":[1280,720]})");
  // --auto clears the home, blank args clear them, and default the window size.
  auto cleared = ok_json({"instance", "java", "j", "--auto", "--args", " ", "--window", "DEFAULT"});
  EXPECT_EQ(cleared["java"].dump(), R"({"minecraft":"1.21.4","memory_mb":4096})");
  EXPECT_NE(test::read_file(store_file()), before);

  fails({"instance", "java", "Corvane", "--memory", "2048"},
        "Corvane is a Corvane instance: Corvane is not a Java program.");
  fails({"instance", "java", "nope"}, "No instance nope: corvane-launcher instance list shows them");
}

TEST_F(InstanceCommands, ModLoader) {
  test::FakeMojang mojang;
  test::FakeLoaderMeta fabric(test::FakeLoaderMeta::Flavour::fabric);
  test::FakeLoaderMeta quilt(test::FakeLoaderMeta::Flavour::quilt);
  fabric.use();
  quilt.use();
  fabric.set_loader_list("1.21.4", R"([{"loader": {"version": "0.17.0-beta.1", "stable": false}},
                                      {"loader": {"version": "0.16.10", "stable": true}},
                                      {"loader": {"version": "0.16.9", "stable": true}}])");
  quilt.set_loader_list("1.21.4", R"([{"loader": {"version": "0.28.0-beta.2"}}, {"loader": {"version": "0.27.1"}}])");
  fabric.set_game_list({"1.21.4"});

  ok({"instance", "create", "J", "--minecraft", "1.21.4"}, mojang.environment());
  fails({"instance", "create", "F", "--minecraft", "1.21.4", "--loader", "rift"},
        R"(No mod loader "rift": fabric, quilt, forge or neoforge.)", mojang.environment());
  fails({"instance", "create", "F", "--minecraft", "1.21.4", "--loader", "fabric", "--loader-version", "9.9"},
        "Fabric has no loader 9.9 for this Minecraft version.", mojang.environment());
  EXPECT_EQ(listed("id"), (std::vector<std::string>{"corvane", "j"}));  // nothing was made
  auto made = ok_json({"instance", "create", "F", "--minecraft", "1.21.4", "--loader", "Fabric"}, mojang.environment());
  EXPECT_EQ(made["java"].dump(), R"({"minecraft":"1.21.4","loader":{"kind":"fabric","version":"0.16.10"}})");

  fails({"instance", "loader", "Corvane", "fabric"},
        "Corvane is a Corvane instance: mod loaders are for Java instances.");
  fails({"instance", "loader", "Corvane", "fabric", "--list"},
        "Corvane is a Corvane instance: mod loaders are for Java instances.");
  fails({"instance", "loader", "J", "none", "--list"}, R"(No mod loader "none": fabric, quilt, forge or neoforge.)");
  fails({"instance", "loader", "J", "rift"}, R"(No mod loader "rift": fabric, quilt, forge or neoforge.)");

  // Without a version the newest stable one is taken; a wanted one must be listed.
  EXPECT_EQ(ok_json({"instance", "loader", "J", " fabric "})["java"].dump(),
            R"({"minecraft":"1.21.4","loader":{"kind":"fabric","version":"0.16.10"}})");
  EXPECT_EQ(stored()["instances"]["j"]["java"]["loader"].dump(), R"({"kind":"fabric","version":"0.16.10"})");
  EXPECT_EQ(ok_json({"instance", "loader", "J", "fabric", "--version", "0.17.0-beta.1"})["java"]["loader"].dump(),
            R"({"kind":"fabric","version":"0.17.0-beta.1"})");
  fails({"instance", "loader", "J", "quilt", "--version", "0.1"}, "Quilt has no loader 0.1 for this Minecraft version.");
  EXPECT_EQ(stored()["instances"]["j"]["java"]["loader"]["kind"], "fabric");  // a failed choice changes nothing

  EXPECT_EQ(ok({"instance", "loader", "J", "quilt", "--list"}), "0.28.0-beta.2  (beta)\n0.27.1\n");
  EXPECT_EQ(ok_json({"instance", "loader", "J", "QUILT", "--list"}).dump(),
            R"([{"version":"0.28.0-beta.2","stable":false},{"version":"0.27.1","stable":true}])");

  EXPECT_NE(ok({"instance", "list"}).find("  J (j)  Minecraft 1.21.4 (Java Edition) with Fabric 0.17.0-beta.1\n"),
            std::string::npos);
  EXPECT_EQ(ok_json({"instance", "loader", "J", " none "})["java"].dump(), R"({"minecraft":"1.21.4"})");
}

// The first command pins what every instance plays, once; the release road then asks the
// instance list who plays a build before removing it.
TEST_F(InstanceCommands, StartPinsVersionsAndRemoveAsksTheInstances) {
  for (const char* tag : {"v0.1.0", "v0.2.0"})
    test::write_file(home.launcher_home() / "versions" / tag / ".installed", "");
  // Settings from before instances had builds of their own.
  test::write_file(home.launcher_home() / "settings.json", R"({"selected": "v0.1.0"})");
  auto first = run({"instance", "create", "Mine"});
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.err, "");
  auto settings = ordered_json::parse(test::read_file(home.launcher_home() / "settings.json"));
  EXPECT_EQ(settings["instance_versions_migrated"], true);
  EXPECT_EQ(stored()["instances"]["corvane"]["version"], "v0.1.0") << "kept on the build it played";

  ok({"instance", "version", "Mine", "v0.1.0"});
  auto refused = run({"remove", "v0.1.0"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: In use by Corvane, Mine. Pick another version for it first.\n");
  EXPECT_TRUE(fs::exists(home.launcher_home() / "versions" / "v0.1.0" / ".installed"));
}

TEST_F(InstanceCommands, LaunchHooks) {
  ok({"instance", "create", "Survival"});
  const std::string before_show = fs::exists(store_file()) ? test::read_file(store_file()) : "";
  EXPECT_EQ(ok({"instance", "launch", "Survival"}),
            "Survival: nothing around the game\n"
            "  pre-launch: \n  wrapper:    \n  env:        \n  post-exit:  \n"
            "  gamemode:   off (not on this computer)\n"
            "  mangohud:   off (not on this computer)\n"
            "  gpu:        off (not on this computer)\n");
  EXPECT_EQ(fs::exists(store_file()) ? test::read_file(store_file()) : "", before_show);  // showing writes nothing

  auto r = run({"instance", "launch", "Survival", "--env", "A=1 MSG=\"hello world\"", "--pre-launch", "  echo hi  ",
                "--mangohud", "on", "--gamemode", "off"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "MangoHud isn't on this computer: the switch does nothing until it is.\n");
  EXPECT_EQ(r.out,
            "Survival: runs echo hi first, with MangoHud, with 2 variables\n"
            "  pre-launch: echo hi\n  wrapper:    \n  env:        A=1 MSG=\"hello world\"\n  post-exit:  \n"
            "  gamemode:   off (not on this computer)\n"
            "  mangohud:   on (not on this computer)\n"
            "  gpu:        off (not on this computer)\n");

  auto json = ok_json({"instance", "launch", "survival", "--wrapper", "strace -f", "--dedicated-gpu", "true"},
                      {{"CORVANE_LAUNCHER_LINUX_TOOLS", "gpu,nvidia"}});
  EXPECT_EQ(json.dump(), ordered_json::parse(R"({"instance":"survival","pre_launch":"echo hi","wrapper":"strace -f",
      "env":{"A":"1","MSG":"hello world"},"post_exit":"","gamemode":false,"mangohud":true,"dedicated_gpu":true,
      "found":{"gamemode":false,"mangohud":false,"two_gpus":true,"nvidia":true}})")
                             .dump());

  // A blank command unsets it, an empty env clears every variable; what is not given stays.
  auto text = ok({"instance", "launch", "Survival", "--pre-launch", " ", "--env", "", "--mangohud", "off"},
                 {{"CORVANE_LAUNCHER_LINUX_TOOLS", "gamemode, mangohud"}});
  EXPECT_EQ(text,
            "Survival: through strace -f, on the dedicated GPU\n"
            "  pre-launch: \n  wrapper:    strace -f\n  env:        \n  post-exit:  \n"
            "  gamemode:   off\n  mangohud:   off\n  gpu:        on (not on this computer)\n");

  fails({"instance", "launch", "Survival", "--gamemode", "On"}, "On: say on or off");
  fails({"instance", "launch", "Survival", "--mangohud", "yes", "--gamemode", "maybe"}, "maybe: say on or off");
  fails({"instance", "launch", "Survival", "--env", "A=1 B"}, "B: write it as NAME=value");
  fails({"instance", "launch", "Survival", "--env", "9A=1"},
        "9A: a variable's name is letters, digits and _, not starting with a digit");
  // The availability warning comes before the instance is looked up.
  auto missing = run({"instance", "launch", "nope", "--gamemode", "on"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "GameMode (gamemoderun) isn't on this computer: the switch does nothing until it is.\n"
            "error: No instance nope: corvane-launcher instance list shows them\n");
}

TEST_F(InstanceCommands, VersionPinning) {
  ok({"instance", "create", "Survival"});
  fails({"instance", "version", "Survival", "v1.0.0"}, "v1.0.0 is not installed.");
  for (const char* tag : {"v1.0.0", "v1.1.0"})
    test::write_file(home.launcher_home() / "versions" / tag / ".installed", "");
  auto pinned = ok_json({"instance", "version", "Survival", "v1.0.0"});
  EXPECT_EQ(pinned["version"], "v1.0.0");
  EXPECT_EQ(pinned["version_label"], nullptr);
  EXPECT_EQ(ok({"instance", "list"}).find("  Survival (survival)  v1.0.0\n") != std::string::npos, true);
  // A build made on this computer shows by its label.
  const std::string developer = "developer-" + std::string(64, 'a');
  const std::string commit(40, 'c');
  test::write_file(home.launcher_home() / "versions" / developer / ".installed", "");
  test::write_file(home.launcher_home() / "versions" / developer / "developer.json",
                   R"({"revision":")" + commit + "\"}");
  const std::string label = "Local unsigned developer build · " + commit + " · " + developer;
  EXPECT_EQ(ok_json({"instance", "version", "Survival", developer})["version_label"], label);
  EXPECT_NE(ok({"instance", "list"}).find("  Survival (survival)  " + label + "\n"), std::string::npos);
  ok({"instance", "version", "Survival", "v1.0.0"});
  fails({"instance", "version", "Survival", "LATEST"}, "LATEST is not installed.");
  EXPECT_EQ(ok_json({"instance", "version", "Survival", "latest"})["version"], nullptr);
  EXPECT_FALSE(stored()["instances"]["survival"].contains("version"));
}

TEST_F(InstanceCommands, MinecraftVersions) {
  test::FakeMojang mojang;
  mojang.add("/mc/game/version_manifest_v2.json",
             ordered_json::parse(R"({"latest":{"release":"1.21.4","snapshot":"25w01a"},
    "versions":[
      {"id":"25w01a","type":"snapshot","url":"u1","sha1":"s1","releaseTime":"2025-01-08T12:00:00+00:00"},
      {"id":"1.21.4","type":"release","url":"u2","sha1":"s2","releaseTime":"2024-12-03"},
      {"id":"b1.7","type":"old_beta","url":"u3","sha1":"s3","releaseTime":"2011"},
      {"id":"a1.0","type":"old_alpha","url":"u4","sha1":"s4","releaseTime":"2010-07-1\u00e9"}]})")
                 .dump());
  const Env env = mojang.environment();
  EXPECT_EQ(ok({"instance", "versions"}, env), "1.21.4  2024-12-03  Release\n");
  EXPECT_EQ(ok({"instance", "versions", "--snapshots", "--old"}, env),
            "25w01a  2025-01-08  Snapshot\n1.21.4  2024-12-03  Release\nb1.7    OldBeta\na1.0    OldAlpha\n");
  EXPECT_EQ(ok_json({"instance", "versions", "--old"}, env).dump(),
            ordered_json::parse(R"([{"id":"1.21.4","url":"u2","sha1":"s2","released":"2024-12-03"},
              {"id":"b1.7","url":"u3","sha1":"s3","released":"2011"},
              {"id":"a1.0","url":"u4","sha1":"s4","released":"2010-07-1\u00e9"}])")
                .dump());
}

TEST_F(InstanceCommands, DamagedStore) {
  ok({"instance", "create", "Survival"});
  ok({"instance", "create", "Other"});
  // One record that does not read shows with defaults and is kept as it was; the others edit.
  auto store = stored();
  store["instances"]["other"] = {{"name", "Other"}, {"played_secs", "many"}, {"future", {1, 2}}};
  test::write_file(store_file(), store.dump(2));
  auto listed = run({"instance", "list"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_THAT(listed.out, HasSubstr("  other (other)\n"));
  EXPECT_THAT(listed.err, StartsWith("Corvane: other shows with default settings"));
  EXPECT_EQ(listed.err.find("Corvane:", 1), std::string::npos) << listed.err;  // said once
  ok({"instance", "group", "survival", "Mine"});
  EXPECT_EQ(stored()["instances"]["other"], store["instances"]["other"]);
  EXPECT_EQ(stored()["instances"]["survival"]["group"], "Mine");

  // A file that does not read fails every change and stays as it is; the list still shows the folders.
  test::write_file(store_file(), "{ nope");
  auto refused = run({"instance", "rename", "survival", "Renamed"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, StartsWith("error: " + store_file().string() + ": "));
  EXPECT_EQ(test::read_file(store_file()), "{ nope");
  auto shown = run({"instance", "list", "--json"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(ordered_json::parse(shown.out).size(), 3u);
  EXPECT_THAT(shown.err, HasSubstr("instance settings are not read"));
}

TEST_F(InstanceCommands, PortedAndSharedPacks) {
  test::write_file(game() / "ports" / "skyblock" / "pack.json",
                   R"({"name":"Sky Block","format":"mrpack","minecraft":"1.21.1","loader":"","loader_version":"",)"
                   R"("files":[],"overrides":{}})");
  test::write_file(game() / "corvane-packs" / "p1" / "pack.json", R"({"id":"p1","name":"Pack One","version":"1","sha256":"","mods":[]})");
  ok({"instance", "create", "Mine"});
  // Sorted by name after the game's own instance, whatever their kind.
  EXPECT_EQ(listed("id"), (std::vector<std::string>{"corvane", "mine", "pack:p1", "port:skyblock"}));
  auto list = ok_json({"instance", "list"});
  EXPECT_EQ(list[3]["name"], "Sky Block");
  EXPECT_EQ(list[3]["kind"], "Port");
  EXPECT_EQ(list[3]["home"], (game() / "ports" / "skyblock" / "home").string());
  EXPECT_EQ(list[2]["kind"], "Pack");
  EXPECT_EQ(list[2]["home"], (game() / "corvane-packs" / "p1" / "home").string());
  EXPECT_EQ(ok_json({"instance", "group", "skyblock", "Packs"})["kind"], "port");

  // Renaming and deleting take an exact id or name: the part after the colon reaches no pack.
  fails({"instance", "rename", "skyblock", "Other"}, "No instance skyblock: corvane-launcher instance list shows them");
  fails({"instance", "delete", "p1"}, "No instance p1: corvane-launcher instance list shows them");
  EXPECT_EQ(ok_json({"instance", "rename", "sky block", "Island"})["id"], "port:skyblock");
  EXPECT_TRUE(fs::exists(game() / "corvane-packs" / "p1" / "pack.json"));
}

TEST_F(InstanceCommands, WorldAndScreenshotCommandsFindRealInstances) {
  const fs::path folder = game() / "instances" / "survival";
  test::worlds::make_world(folder / "saves", "island", test::worlds::level("My Island", 1000));
  test::write_file(folder / "screenshots" / "shot.png", "png");
  ok({"instance", "rename", "survival", "Hardcore Run"});
  for (const auto& args : std::vector<std::vector<std::string>>{{"worlds", "list", "--instance", "hardcore run"},
                                                                {"worlds", "list", "--instance", "survival"}})
    EXPECT_THAT(ok(args), HasSubstr("My Island (island)")) << args.back();
  EXPECT_THAT(ok({"worlds", "list"}), StartsWith("No worlds in " + (game() / "saves").string()));
  ok({"instance", "select", "Hardcore Run"});
  EXPECT_THAT(ok({"worlds", "list"}), HasSubstr("My Island (island)"));
  EXPECT_EQ(ok_json({"screenshots", "list"})[0]["name"], "shot.png");
  fails({"worlds", "list", "--instance", "nope"}, "No instance nope: corvane-launcher instance list shows them");
}

TEST_F(InstanceCommands, ShortcutFindsTheNamedOrSelectedInstance) {
  const Env env{{"CORVANE_LAUNCHER_DESKTOP", (home.root() / "Desktop").string()},
                {"CORVANE_LAUNCHER_TRASH", (home.root() / "trash").string()}};
  ok({"instance", "create", "Sky 100%"});
  const fs::path sky = home.root() / "Desktop" / "Sky 100% (Corvane).desktop";
  EXPECT_EQ(ok({"instance", "shortcut", "sky 100%"}, env), "Made: " + sky.string() + "\n");
  EXPECT_THAT(test::read_file(sky), HasSubstr("--instance"));
  EXPECT_EQ(ok_json({"instance", "shortcut"}, env)["instance"], "corvane") << "the selected instance";
  auto removed = ok_json({"instance", "shortcut", "Sky 100%", "--remove"}, env);
  EXPECT_EQ(removed["paths"].size(), 1u);
  EXPECT_FALSE(fs::exists(sky));
  fails({"instance", "shortcut", "nope"}, "No instance nope: corvane-launcher instance list shows them", env);
}

TEST_F(InstanceCommands, CommandsOfLaterWorkSayTheyAreNotBuilt) {
  fails({"instance", "export"}, "`instance export` is not built yet.");
}

}  // namespace
}  // namespace corvane::cli
