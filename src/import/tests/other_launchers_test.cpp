// Other launchers' instances, read from layouts built at test time.

#include "import/other_launchers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/test/temp_home.hpp"

namespace corvane::import {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> names(const std::vector<OtherInstance>& list) {
  std::vector<std::string> out;
  for (const auto& instance : list) out.push_back(instance.name);
  return out;
}

void mmc_instance(const fs::path& folder, const json& components, const std::string& cfg = "") {
  test::write_file(folder / "mmc-pack.json", json{{"components", components}, {"formatVersion", 1}}.dump());
  if (!cfg.empty()) test::write_file(folder / "instance.cfg", cfg);
}

json game(const std::string& version) { return {{"uid", "net.minecraft"}, {"version", version}}; }

class OfficialProfiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path user = dir.path() / "user";
  fs::path launcher = user / ".minecraft";
  test::ScopedEnv home{"HOME", user.string()};

  void profiles(const json& list) {
    test::write_file(launcher / "launcher_profiles.json", json{{"profiles", list}}.dump());
  }
  void version_file(const std::string& id, const std::string& inherits) {
    test::write_file(launcher / "versions" / id / (id + ".json"), json{{"inheritsFrom", inherits}}.dump());
  }
  std::optional<OtherInstance> only(const json& profile) {
    profiles({{"p", profile}});
    auto list = read_official_profiles(launcher);
    EXPECT_LE(list.size(), 1u);
    if (list.empty()) return std::nullopt;
    return list[0];
  }
};

TEST_F(OfficialProfiles, VersionsAndLoadersComeFromTheVersionFile) {
  version_file("fabric-loader-0.16.9-1.21.4", "1.21.4");
  version_file("1.20.1-forge-47.2.0", "1.20.1");
  version_file("neoforge-21.1.77", "1.21.1");
  version_file("quilt-loader-0.26.0-1.20.4", "1.20.4");
  struct Case {
    json profile;
    std::string name, version;
    std::optional<FoundLoader> loader;
  };
  const Case cases[] = {
      {{{"type", "latest-release"}}, "Latest release", "latest", std::nullopt},
      {{{"type", "latest-snapshot"}, {"name", "  Snap  "}}, "Snap", "latest-snapshot", std::nullopt},
      {{{"lastVersionId", "fabric-loader-0.16.9-1.21.4"}},
       "fabric-loader-0.16.9-1.21.4",
       "1.21.4",
       FoundLoader{LoaderKind::fabric, "0.16.9"}},
      {{{"lastVersionId", "1.20.1-forge-47.2.0"}, {"name", "Forge"}},
       "Forge",
       "1.20.1",
       FoundLoader{LoaderKind::forge, "47.2.0"}},
      {{{"lastVersionId", "neoforge-21.1.77"}, {"name", "Neo"}},
       "Neo",
       "1.21.1",
       FoundLoader{LoaderKind::neoforge, "21.1.77"}},
      {{{"lastVersionId", "quilt-loader-0.26.0-1.20.4"}, {"name", "Q"}},
       "Q",
       "1.20.4",
       FoundLoader{LoaderKind::quilt, "0.26.0"}},
      // Without its version file the id is the version and no loader is known.
      {{{"lastVersionId", "fabric-loader-0.15.0-1.20.1"}, {"name", "F"}},
       "F",
       "fabric-loader-0.15.0-1.20.1",
       std::nullopt},
      {{{"lastVersionId", "1.21.4"}, {"name", "Plain"}}, "Plain", "1.21.4", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = only(c.profile);
    ASSERT_TRUE(found) << c.profile;
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->version, c.version);
    EXPECT_EQ(found->loader, c.loader) << c.profile;
    EXPECT_EQ(found->launcher, "the official launcher");
    EXPECT_EQ(found->game_dir, launcher);
    EXPECT_TRUE(found->in_launcher_folder);
  }
  EXPECT_FALSE(only({{"type", "custom"}}));  // no version id
}

TEST_F(OfficialProfiles, GameFoldersThatAreNoGameFolderAreLeftOut) {
  fs::create_directories(dir.path() / "empty");
  test::write_file(dir.path() / "played" / "options.txt", "");
  test::write_file(dir.path() / "documents" / "letter.txt", "");
  test::write_file(dir.path() / "second" / "launcher_profiles.json", "{}");
  test::write_file(dir.path() / "second" / "saves" / "w" / "level.dat", "");
  fs::create_directories(launcher / "inside");
  struct Case {
    std::string game_dir;
    bool kept, in_launcher_folder = false;
  };
  const Case cases[] = {
      {(dir.path() / "empty").string(), true},
      {(dir.path() / "played").string(), true},
      {(dir.path() / "missing").string(), true},
      {(dir.path() / "second").string(), true, true},
      {"inside", true},
      {".", true, true},
      {(dir.path() / "documents").string(), false},  // not empty, holds nothing of the game
      {user.string(), false},                        // the user's profile folder
      {dir.path().string(), false},                  // holds the profile folder
      {"/", false},
      {"../.minecraft", false},
      {(dir.path() / "played" / ".." / "played").string(), false},
  };
  for (const auto& c : cases) {
    auto found = only({{"lastVersionId", "1.21.4"}, {"gameDir", c.game_dir}});
    ASSERT_EQ(found.has_value(), c.kept) << c.game_dir;
    if (!found) continue;
    EXPECT_EQ(found->game_dir, launcher / c.game_dir) << c.game_dir;
    EXPECT_EQ(found->in_launcher_folder, c.in_launcher_folder) << c.game_dir;
  }
}

TEST_F(OfficialProfiles, ListsAreSortedByLowerCaseNameAndBadFilesGiveNothing) {
  profiles({{"a", {{"lastVersionId", "1"}, {"name", "beta"}}},
            {"b", {{"lastVersionId", "2"}, {"name", "Alpha"}}},
            {"c", {{"lastVersionId", "3"}, {"name", "Émile"}}},
            {"d", {{"lastVersionId", "4"}, {"name", "alpha"}}},
            {"e", "not a profile"}});
  EXPECT_EQ(names(read_official_profiles(launcher)), (std::vector<std::string>{"Alpha", "alpha", "beta", "Émile"}));
  for (const char* bad : {"not json", R"({"profiles":[]})", "[]"}) {
    test::write_file(launcher / "launcher_profiles.json", bad);
    EXPECT_TRUE(read_official_profiles(launcher).empty()) << bad;
  }
  // A version id is a path component only when it is a plain name.
  version_file("x", "1.0");
  profiles({{"p", {{"lastVersionId", "../versions/x/x"}, {"name", "Odd"}}}});
  auto list = read_official_profiles(launcher);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].version, "../versions/x/x");
}

TEST(MmcInstances, PackComponentsAndTheConfigName) {
  test::TempDir dir;
  const auto root = dir.path() / "PrismLauncher";
  mmc_instance(root / "instances" / "one",
               json::array({{{"uid", "org.lwjgl3"}, {"version", "3"}},
                            {{"uid", "net.fabricmc.fabric-loader"}, {"version", "0.16.9"}},
                            game("1.21.4"),
                            {{"uid", "net.minecraftforge"}, {"version", "1"}}}),
               "InstanceType=OneSix\r\nname = Sky Block \r\n[UI]\nname=Not this\n");
  fs::create_directories(root / "instances" / "one" / ".minecraft");
  mmc_instance(root / "instances" / "two", json::array({game("1.20.1")}), "[UI]\nname=Hidden\n[General]\nname=\n");
  fs::create_directories(root / "instances" / "two" / "minecraft");
  fs::create_directories(root / "instances" / "two" / ".minecraft");
  mmc_instance(root / "instances" / "three", json::array({game("1.19.2")}), "[General]\nname=Third\n");
  // The first game component decides, even when a later one has a version.
  mmc_instance(root / "instances" / "broken", json::array({{{"uid", "net.minecraft"}}, game("1.21")}));
  mmc_instance(root / "instances" / "gameless",
               json::array({{{"uid", "net.fabricmc.fabric-loader"}, {"version", "1"}}}));
  test::write_file(root / "instances" / "bad" / "mmc-pack.json", "{");

  auto list = read_mmc_root(root, "Prism Launcher");
  ASSERT_EQ(names(list), (std::vector<std::string>{"Sky Block", "Third", "two"}));
  EXPECT_EQ(list[0].version, "1.21.4");
  EXPECT_EQ(list[0].loader, (FoundLoader{LoaderKind::fabric, "0.16.9"}));
  EXPECT_EQ(list[0].game_dir, root / "instances" / "one" / ".minecraft");
  EXPECT_EQ(list[1].game_dir, root / "instances" / "three" / "minecraft");  // even though missing
  EXPECT_EQ(list[2].game_dir, root / "instances" / "two" / "minecraft");
  EXPECT_FALSE(list[2].loader);
  for (const auto& instance : list) EXPECT_EQ(instance.launcher, "Prism Launcher");
}

TEST(AtLauncherInstances, InstanceFileRules) {
  test::TempDir dir;
  const auto root = dir.path() / "atlauncher";
  auto write = [&](const std::string& folder, const json& file) {
    test::write_file(root / "Instances" / folder / "instance.json", file.dump());
  };
  write("forge",
        {{"id", " 1.20.1 "},
         {"launcher", {{"name", "Big Pack"}, {"loaderVersion", {{"type", " Forge "}, {"version", "47.2.0"}}}}}});
  write("noloader", {{"id", "1.21"}, {"launcher", {{"loaderVersion", {{"type", "fabric"}, {"version", " "}}}}}});
  write("unknown", {{"id", "1.12.2"},
                    {"launcher", {{"name", "Old"}, {"loaderVersion", {{"type", "liteloader"}, {"version", "1"}}}}}});
  write("noid", {{"id", "  "}, {"launcher", json::object()}});
  write("nolauncher", {{"id", "1.21"}});
  auto list = read_atlauncher_root(root);
  ASSERT_EQ(names(list), (std::vector<std::string>{"Big Pack", "noloader", "Old"}));
  EXPECT_EQ(list[0].version, "1.20.1");
  EXPECT_EQ(list[0].loader, (FoundLoader{LoaderKind::forge, "47.2.0"}));
  EXPECT_FALSE(list[1].loader);
  EXPECT_FALSE(list[2].loader);
  EXPECT_EQ(list[0].game_dir, root / "Instances" / "forge");
  EXPECT_EQ(list[0].launcher, "ATLauncher");
}

TEST(PlainInstances, ModrinthAndCurseForgeFolders) {
  test::TempDir dir;
  const auto modrinth = dir.path() / "ModrinthApp";
  fs::create_directories(modrinth / "profiles" / "Only Logs" / "logs");
  fs::create_directories(modrinth / "profiles" / "Fabric Fun" / "mods");
  test::write_file(modrinth / "profiles" / "cfg" / "config", "");
  auto list = read_modrinth_app_root(modrinth);
  EXPECT_EQ(names(list), (std::vector<std::string>{"cfg", "Fabric Fun"}));
  for (const auto& instance : list) {
    EXPECT_EQ(instance.launcher, "the Modrinth App");
    EXPECT_FALSE(instance.version);
  }

  const auto curseforge = dir.path() / "curseforge" / "minecraft";
  const auto all = curseforge / "Instances" / "All the Mods";
  fs::create_directories(all / "mods");
  test::write_file(
      all / "minecraftinstance.json",
      "\xEF\xBB\xBF" + json{{"gameVersion", "1.20.1"}, {"baseModLoader", {{"name", "forge-47.2.0"}}}}.dump());
  const auto fabric = curseforge / "Instances" / "Fabric";
  fs::create_directories(fabric / "saves");
  test::write_file(fabric / "minecraftinstance.json",
                   json{{"gameVersion", "1.20.1"}, {"baseModLoader", {{"name", "fabric-0.15.11-1.20.1"}}}}.dump());
  const auto packed = curseforge / "Instances" / "Packed";
  fs::create_directories(packed / "mods");
  test::write_file(
      packed / "manifest.json",
      json{{"minecraft",
            {{"version", "1.19.2"},
             {"modLoaders", json::array({{{"id", "fabric-1"}, {"primary", false}}, {{"id", "quilt-0.20.0"}}})}}}}
          .dump());
  const auto lite = curseforge / "Instances" / "Lite";
  fs::create_directories(lite / "mods");
  test::write_file(lite / "minecraftinstance.json",
                   json{{"gameVersion", "1.12.2"}, {"baseModLoader", {{"name", "liteloader-1.12.2"}}}}.dump());
  fs::create_directories(curseforge / "Instances" / "Bare" / "mods");

  auto found = read_curseforge_root(curseforge);
  ASSERT_EQ(names(found), (std::vector<std::string>{"All the Mods", "Bare", "Fabric", "Lite", "Packed"}));
  EXPECT_EQ(found[0].version, "1.20.1");
  EXPECT_EQ(found[0].loader, (FoundLoader{LoaderKind::forge, "47.2.0"}));
  EXPECT_FALSE(found[1].version);
  EXPECT_EQ(found[2].loader, (FoundLoader{LoaderKind::fabric, "0.15.11"}));
  EXPECT_EQ(found[3].version, "1.12.2");
  EXPECT_FALSE(found[3].loader);
  EXPECT_EQ(found[4].version, "1.19.2");
  EXPECT_EQ(found[4].loader, (FoundLoader{LoaderKind::quilt, "0.20.0"}));
  for (const auto& instance : found) EXPECT_EQ(instance.launcher, "the CurseForge app");
}

TEST(FindOtherLaunchers, LauncherByLauncherEachFolderOnce) {
  test::TempDir dir;
  const sources::UserFolders folders{dir.path() / "home", dir.path() / "home" / ".local/share",
                                     dir.path() / "home" / ".config"};
  test::ScopedEnv home("HOME", folders.home.string());
  test::write_file(folders.home / ".minecraft" / "launcher_profiles.json",
                   json{{"profiles", {{"p", {{"type", "latest-release"}}}}}}.dump());
  mmc_instance(folders.data / "PrismLauncher" / "instances" / "p", json::array({game("1.21")}), "name=Prism One\n");
  // MultiMC's folder is a link to Prism's: read once, as Prism Launcher's.
  fs::create_directory_symlink(folders.data / "PrismLauncher", folders.data / "multimc");
  fs::create_directories(folders.data / "ModrinthApp" / "profiles" / "Rinth" / "mods");
  test::write_file(folders.data / "atlauncher" / "instances" / "a" / "instance.json",
                   json{{"id", "1.20"}, {"launcher", {{"name", "AT"}}}}.dump());
  fs::create_directories(folders.home / "Documents/curseforge/minecraft/Instances/Curse/mods");
  fs::create_directories(folders.data / "gdlauncher_carbon" / "instances" / "gd" / "mods");

  auto list = find_other_launcher_instances(sources::Platform::linux, folders);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& instance : list) seen.emplace_back(instance.launcher, instance.name);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"the official launcher", "Latest release"},
                                                                    {"Prism Launcher", "Prism One"},
                                                                    {"the Modrinth App", "Rinth"},
                                                                    {"ATLauncher", "AT"},
                                                                    {"the CurseForge app", "Curse"}}));

  auto searched = other_launcher_folders(sources::Platform::linux, folders);
  ASSERT_FALSE(searched.empty());
  EXPECT_EQ(searched.front(), folders.home / ".minecraft");
  EXPECT_EQ(searched.back(), folders.home / "Documents/curseforge/minecraft");
}

TEST(ReadLauncherFolder, EachLayoutIsRecognised) {
  test::TempDir dir;
  test::ScopedEnv home("HOME", (dir.path() / "nobody").string());
  const auto official = dir.path() / "official";
  test::write_file(official / "launcher_profiles.json",
                   json{{"profiles", {{"p", {{"type", "latest-release"}}}}}}.dump());
  const auto curse_instances = dir.path() / "cf" / "Instances";
  fs::create_directories(curse_instances / "One" / "mods");
  test::write_file(curse_instances / "One" / "minecraftinstance.json", json{{"gameVersion", "1.20.1"}}.dump());
  fs::create_directories(curse_instances / "Two" / "saves");
  const auto at = dir.path() / "at";
  test::write_file(at / "instances" / "x" / "instance.json", json{{"id", "1.20"}, {"launcher", json::object()}}.dump());
  const auto multimc = dir.path() / "multimc";
  mmc_instance(multimc / "instances" / "m", json::array({game("1.8.9")}));
  const auto prism_named = dir.path() / "PrismLauncher" / "backup";
  mmc_instance(prism_named / "instances" / "p", json::array({game("1.8.9")}));
  const auto unnamed = dir.path() / "mine";
  mmc_instance(unnamed / "q", json::array({game("1.8.9")}));
  const auto rinth = dir.path() / "rinth";
  fs::create_directories(rinth / "profiles" / "R" / "mods");

  struct Case {
    fs::path folder;
    std::vector<std::string> names;
    std::string launcher;
  };
  const Case cases[] = {
      {official, {"Latest release"}, "the official launcher"},
      {dir.path() / "cf", {"One", "Two"}, "the CurseForge app"},
      {curse_instances, {"One", "Two"}, "the CurseForge app"},
      {curse_instances / "One", {"One"}, "the CurseForge app"},
      {curse_instances / "One/", {"One"}, "the CurseForge app"},
      {at, {"x"}, "ATLauncher"},
      {at / "instances" / "x", {"x"}, "ATLauncher"},
      {multimc, {"m"}, "MultiMC"},
      {multimc / "instances" / "m", {"m"}, "MultiMC"},
      {prism_named, {"p"}, "Prism Launcher"},
      {unnamed, {"q"}, "Prism Launcher or MultiMC"},
      {rinth, {"R"}, "the Modrinth App"},
      {dir.path() / "nobody", {}, ""},
  };
  for (const auto& c : cases) {
    auto list = read_launcher_folder(c.folder);
    EXPECT_EQ(names(list), c.names) << c.folder;
    for (const auto& instance : list) EXPECT_EQ(instance.launcher, c.launcher) << c.folder;
  }
  EXPECT_EQ(read_launcher_folder(curse_instances / "One")[0].version, "1.20.1");
}

}  // namespace
}  // namespace corvane::import
