// `instance others` and `instance copy-from`, run as the program on fresh data homes with
// other launchers' folders built in a temporary home.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

class OtherInstanceCommands : public test::HomeTest {
 protected:
  using Env = std::map<std::string, std::optional<std::string>>;
  fs::path user = home.root() / "user";
  fs::path data = home.root() / "xdg-data";
  fs::path trash = home.root() / "trash";
  fs::path prism = data / "PrismLauncher" / "instances";
  fs::path curseforge = user / "Documents" / "curseforge" / "minecraft" / "Instances";

  test::RunResult run(const std::vector<std::string>& args, const Env& extra = {}) const {
    test::RunOptions o;
    o.env = home.environment();
    o.env["HOME"] = user.string();
    o.env["CORVANE_LAUNCHER_TRASH"] = trash.string();
    for (const auto& [k, v] : extra) o.env[k] = v;
    return test::run_launcher(args, o);
  }
  std::string ok(const std::vector<std::string>& args, const Env& extra = {}) const {
    auto r = run(args, extra);
    EXPECT_EQ(r.exit_code, 0) << testing::PrintToString(args) << "\n" << r.err;
    return r.out;
  }
  void fails(const std::vector<std::string>& args, const std::string& message, const Env& extra = {}) const {
    auto r = run(args, extra);
    EXPECT_EQ(r.exit_code, 1) << testing::PrintToString(args) << "\n" << r.out;
    EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    EXPECT_EQ(r.err, "error: " + message + "\n") << testing::PrintToString(args);
  }
  void prism_instance(const std::string& folder, const std::string& name, const json& components) {
    test::write_file(prism / folder / "mmc-pack.json", json{{"components", components}}.dump());
    test::write_file(prism / folder / "instance.cfg", "name=" + name + "\n");
  }
  std::vector<std::string> instance_ids() const {
    std::vector<std::string> out;
    for (const auto& entry : ordered_json::parse(ok({"instance", "list", "--json"}))) out.push_back(entry["id"]);
    return out;
  }
};

TEST_F(OtherInstanceCommands, NothingFound) {
  const std::string listed = ok({"instance", "others"});
  EXPECT_THAT(listed, ::testing::StartsWith("No other launcher's instance found. Looked in:\n    " +
                                            (user / ".minecraft").string() + "\n"));
  EXPECT_THAT(listed, ::testing::HasSubstr("\n    " + (data / "PrismLauncher").string() + "\n"));
  EXPECT_THAT(listed, ::testing::EndsWith("\n    " + (user / "Documents/curseforge/minecraft").string() +
                                          "\nKeep yours somewhere else? Name that folder with --folder.\n"));
  EXPECT_EQ(ok({"instance", "others", "--json"}), "[]\n");

  fs::create_directories(home.root() / "empty");
  EXPECT_THAT(ok({"instance", "others", "--folder", (home.root() / "empty").string()}),
              ::testing::StartsWith("No other launcher's instance found in " + (home.root() / "empty").string() +
                                    ". Name a launcher's own folder"));
  test::write_file(home.root() / "file", "");
  fails({"instance", "others", "--folder", (home.root() / "file").string()},
        (home.root() / "file").string() + " isn't a folder.");
}

TEST_F(OtherInstanceCommands, ListsEveryLaunchersInstances) {
  prism_instance("sky", "Sky Block",
                 json::array({{{"uid", "net.minecraft"}, {"version", "1.21.4"}},
                              {{"uid", "net.fabricmc.fabric-loader"}, {"version", "0.16.9"}}}));
  fs::create_directories(curseforge / "Vanilla Plus" / "mods");
  EXPECT_EQ(ok({"instance", "others"}),
            "Sky Block  (Prism Launcher, Minecraft 1.21.4 with fabric 0.16.9)\n    " +
                (prism / "sky" / "minecraft").string() +
                "\nVanilla Plus  (the CurseForge app, Minecraft version not recorded: copy-from --minecraft "
                "<version>)\n    " +
                (curseforge / "Vanilla Plus").string() + "\n");
  auto listed = ordered_json::parse(ok({"instance", "others", "--json"}));
  EXPECT_EQ(listed.dump(), ordered_json::array({ordered_json{{"launcher", "Prism Launcher"},
                                                             {"name", "Sky Block"},
                                                             {"minecraft", "1.21.4"},
                                                             {"loader", "fabric"},
                                                             {"loader_version", "0.16.9"},
                                                             {"game", (prism / "sky" / "minecraft").string()},
                                                             {"shared", false}},
                                                ordered_json{{"launcher", "the CurseForge app"},
                                                             {"name", "Vanilla Plus"},
                                                             {"minecraft", nullptr},
                                                             {"loader", nullptr},
                                                             {"loader_version", nullptr},
                                                             {"game", (curseforge / "Vanilla Plus").string()},
                                                             {"shared", false}}})
                               .dump());
}

TEST_F(OtherInstanceCommands, CopyFromMakesAJavaInstanceWithTheGameFolder) {
  test::FakeMojang mojang;
  const Env env = mojang.environment();
  prism_instance("sky", "Sky Block",
                 json::array({{{"uid", "net.minecraft"}, {"version", "1.21.4"}},
                              {{"uid", "net.fabricmc.fabric-loader"}, {"version", "0.16.9"}}}));
  const fs::path game = prism / "sky" / "minecraft";
  for (const char* file :
       {"mods/a.jar", "saves/w/level.dat", "options.txt", "logs/latest.log", "launcher_accounts.json", "accounts.json"})
    test::write_file(game / file, file);
  const auto before = test::tree_snapshot(prism);

  fails({"instance", "copy-from", "sky block"},
        "No other launcher has an instance called sky block: corvane-launcher instance others", env);
  auto made = ordered_json::parse(ok({"instance", "copy-from", "Sky Block", "--json"}, env));
  EXPECT_EQ(made["name"], "Sky Block");
  EXPECT_EQ(made["java"].dump(), R"({"minecraft":"1.21.4","loader":{"kind":"fabric","version":"0.16.9"}})");
  const fs::path copy = made["home"].get<std::string>();
  std::vector<std::string> copied;
  for (const auto& [path, kind] : test::tree_snapshot(copy))
    if (kind != "folder" && !path.starts_with(".corvane")) copied.push_back(path);
  EXPECT_EQ(copied, (std::vector<std::string>{"mods/a.jar", "options.txt", "saves/w/level.dat"}));
  EXPECT_EQ(test::tree_snapshot(prism), before);  // the other launcher's copy is only read

  fails({"instance", "copy-from", "Sky Block"},
        "There is already an instance called Sky Block. Choose another name. (`--as NAME`)", env);
  EXPECT_EQ(ordered_json::parse(ok({"instance", "copy-from", "Sky Block", "--as", "Second", "--json"}, env))["name"],
            "Second");
}

TEST_F(OtherInstanceCommands, VersionAndNameChoices) {
  test::FakeMojang mojang;
  const Env env = mojang.environment();
  fs::create_directories(curseforge / "Twin" / "mods");
  prism_instance("twin", "Twin", json::array({{{"uid", "net.minecraft"}, {"version", "1.21.4"}}}));
  fails({"instance", "copy-from", "Twin"},
        "More than one launcher has an instance called Twin: say which with --folder.", env);
  const std::string cf_folder = curseforge.parent_path().string();
  fails({"instance", "copy-from", "Twin", "--folder", cf_folder},
        "the CurseForge app doesn't say which Minecraft version Twin plays here: name it with --minecraft.", env);
  EXPECT_EQ(instance_ids(), (std::vector<std::string>{"corvane"}));
  auto made = ordered_json::parse(
      ok({"instance", "copy-from", "Twin", "--folder", cf_folder, "--minecraft", " latest ", "--json"}, env));
  EXPECT_EQ(made["java"].dump(), R"({"minecraft":"1.21.4"})");
}

TEST_F(OtherInstanceCommands, AnUnlistableGameFolderFailsAndLeavesNoInstance) {
  test::FakeMojang mojang;
  prism_instance("odd", "Odd", json::array({{{"uid", "net.minecraft"}, {"version", "1.21.4"}}}));
  test::write_file(prism / "odd" / "minecraft", "a file where the game folder should be");
  fails({"instance", "copy-from", "Odd"},
        "Could not copy " + (prism / "odd" / "minecraft").string() + ": " +
            std::make_error_code(std::errc::not_a_directory).message(),
        mojang.environment());
  EXPECT_EQ(instance_ids(), (std::vector<std::string>{"corvane"}));
  EXPECT_FALSE(fs::exists(home.game_home() / "instances" / "odd"));
}

}  // namespace
}  // namespace corvane::cli
