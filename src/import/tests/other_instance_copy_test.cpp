// Which found instances are offered, how they read, and what a copy of one takes.

#include "import/other_instance_copy.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::import {
namespace {

namespace fs = std::filesystem;

OtherInstance found(const fs::path& game_dir, bool in_launcher_folder = false) {
  OtherInstance instance;
  instance.name = "Pack";
  instance.launcher = "Prism Launcher";
  instance.game_dir = game_dir;
  instance.in_launcher_folder = in_launcher_folder;
  return instance;
}

TEST(ImportableInstances, OnlyInstancesWithAModsFolderOutsideALauncherFolder) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "modded" / "mods");
  fs::create_directories(dir.path() / "vanilla" / "saves");
  fs::create_directories(dir.path() / "official" / "mods");
  fs::create_directories(dir.path() / "real-mods");
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink(dir.path() / "real-mods", dir.path() / "linked" / "mods");
  test::write_file(dir.path() / "file-mods" / "mods", "");
  auto kept = instances_with_mods_folder({found(dir.path() / "modded"), found(dir.path() / "vanilla"),
                                          found(dir.path() / "official", true), found(dir.path() / "linked"),
                                          found(dir.path() / "file-mods")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].game_dir, dir.path() / "modded");
  EXPECT_EQ(kept[1].game_dir, dir.path() / "linked");
}

TEST(FoundInstanceSubtitle, ShortLabelThenVersionThenLoader) {
  struct Case {
    std::string launcher;
    std::optional<std::string> version;
    std::optional<FoundLoader> loader;
    std::string subtitle;
  };
  const Case cases[] = {
      {"the CurseForge app", "1.20.1", FoundLoader{LoaderKind::forge, "47.2.0"},
       "CurseForge  \u00b7  Minecraft 1.20.1  \u00b7  forge 47.2.0"},
      {"the Modrinth App", std::nullopt, std::nullopt, "Modrinth App"},
      {"the official launcher", "latest", std::nullopt, "Minecraft Launcher  \u00b7  Minecraft latest"},
      {"Prism Launcher or MultiMC", "1.8.9", std::nullopt, "Prism Launcher or MultiMC  \u00b7  Minecraft 1.8.9"},
  };
  for (const auto& c : cases) {
    OtherInstance instance;
    instance.launcher = c.launcher;
    instance.version = c.version;
    instance.loader = c.loader;
    EXPECT_EQ(found_instance_subtitle(instance), c.subtitle);
  }
}

class CopyGameFolder : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path source = dir.path() / "source";
  fs::path target = dir.path() / "target";

  void fill() {
    for (const char* file :
         {"options.txt", "servers.dat", "optionsshaders.txt", "launcher_profiles.json", "launcher_accounts.json",
          "launcher_msa_credentials.bin", "accounts.json", "minecraftinstance.json", "mod-browser.json", "notes.txt",
          "Logs/latest.log", "logs/latest.log", "crash-reports/c.txt", ".curseclient/x", "server-terrain/t",
          "mods/a.jar", "saves/w/level.dat", "config/c.toml", "versions/1.21/1.21.jar",
                             ".corvane-instance-id"})
      test::write_file(source / file, file);
  }
  std::vector<std::string> copied() const {
    std::vector<std::string> out;
    for (const auto& [path, kind] : test::tree_snapshot(target))
      if (kind != "folder") out.push_back(path);
    return out;
  }
};

TEST_F(CopyGameFolder, EverythingButTheOtherLaunchersOwnFiles) {
  fill();
  ASSERT_TRUE(copy_found_game_folder(found(source), target));
  EXPECT_EQ(copied(), (std::vector<std::string>{"Logs/latest.log", "config/c.toml", "mods/a.jar", "notes.txt",
                                                "options.txt", "optionsshaders.txt", "saves/w/level.dat", "servers.dat",
                                                "versions/1.21/1.21.jar"}));
  EXPECT_EQ(test::read_file(target / "mods/a.jar"), "mods/a.jar");
}

TEST_F(CopyGameFolder, OnlyTheGamesEntriesFromALauncherFolder) {
  fill();
  ASSERT_TRUE(copy_found_game_folder(found(source, true), target));
  EXPECT_EQ(copied(), (std::vector<std::string>{"config/c.toml", "mods/a.jar", "options.txt", "optionsshaders.txt",
                                                "saves/w/level.dat", "servers.dat"}));
}

TEST_F(CopyGameFolder, LinksAndTheTargetItselfAreNotFollowed) {
  test::write_file(dir.path() / "outside" / "secret.txt", "secret");
  test::write_file(source / "mods" / "a.jar", "jar");
  fs::create_directory_symlink(dir.path() / "outside", source / "mods" / "linked");
  fs::create_directory_symlink(dir.path() / "outside", source / "resourcepacks");
  // The new instance lies inside the folder copied: that branch is left out.
  const auto inside = source / "instances" / "new";
  ASSERT_TRUE(copy_found_game_folder(found(source), inside));
  std::vector<std::string> out;
  for (const auto& [path, kind] : test::tree_snapshot(inside)) out.push_back(path + " " + kind);
  EXPECT_EQ(out, (std::vector<std::string>{"mods folder", "mods/a.jar file:jar"}));
}

TEST_F(CopyGameFolder, AMissingSourceCopiesNothingAnUnlistableOneFails) {
  ASSERT_TRUE(copy_found_game_folder(found(source), target));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(copied().empty());

  test::write_file(source, "a file where the game folder was");
  auto result = copy_found_game_folder(found(source), dir.path() / "second");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::not_a_directory).message());

  fs::create_directory_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_FALSE(copy_found_game_folder(found(dir.path() / "dangling"), dir.path() / "third"));
}

}  // namespace
}  // namespace corvane::import
