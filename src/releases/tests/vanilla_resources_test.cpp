// The end of an install: missing resource groups copied from the player's Minecraft folders,
// once per folder and process.

#include "releases/vanilla_resources.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/settings_file.hpp"
#include "corvane/test/temp_home.hpp"
#include "releases/hooks.hpp"

namespace corvane::releases {
namespace {

namespace fs = std::filesystem;

// A preparation whose groups are folders named after their keys.
class FolderGroups final : public PreparationSide {
 public:
  int* copies;
  explicit FolderGroups(int* counter) : copies(counter) {}
  bool version_is_prepared(std::string_view) override { return false; }
  std::vector<std::string> missing_assets(const fs::path& data) override {
    std::vector<std::string> out;
    for (const auto& group : vanilla_groups)
      if (!fs::exists(data / group.key)) out.emplace_back(group.key);
    return out;
  }
  std::expected<void, std::string> copy_group(std::string_view key, const fs::path& data,
                                              const fs::path& minecraft) override {
    ++*copies;
    if (!fs::exists(minecraft / key)) return std::unexpected(fmt::format("{} has no {}", minecraft.string(), key));
    fs::create_directories(data / key);
    return {};
  }
  bool resources_complete(const fs::path&) override { return false; }
};

class VanillaResources : public test::HomeTest {
 protected:
  int copies = 0;
  test::TempDir user;
  test::ScopedEnv home_var{"HOME", user.path().string()};

  void SetUp() override { set_preparation_side(std::make_unique<FolderGroups>(&copies)); }
  void TearDown() override { set_preparation_side(nullptr); }

  fs::path data(const std::string& tag) const {
    return home.launcher_home() / "versions" / tag / ".local" / "corvane-client" / "26.3";
  }
  void prepare(const std::string& tag) {
    test::write_file(data(tag) / "corvane-resources.json", "{}");
    test::write_file(data(tag) / "corvane-data.bin", "data");
    fs::create_directories(data(tag) / "fonts");
    fs::create_directories(data(tag) / "languages");
  }
  std::string fill(const std::string& tag) {
    ::testing::internal::CaptureStderr();
    fill_vanilla_resources(tag);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(VanillaResources, MissingGroupsComeFromTheFirstFolderThatHasThem) {
  // The settings' folder has the packs, the player's own game folder has the sounds.
  const fs::path chosen = user.path() / "chosen";
  fs::create_directories(chosen / "packs");
  fs::create_directories(user.path() / ".minecraft" / "sounds");
  Settings settings;
  settings.minecraft_dir = chosen;
  ASSERT_TRUE(settings_file::save(settings));
  prepare("v2026.10.13");

  EXPECT_EQ(fill("v2026.10.13"),
            "v2026.10.13: The title panorama not added: " + chosen.string() + " has no panorama\n");
  EXPECT_TRUE(fs::exists(data("v2026.10.13") / "packs"));
  EXPECT_TRUE(fs::exists(data("v2026.10.13") / "sounds"));
  // Resources were added: the data file is built again.
  EXPECT_FALSE(fs::exists(data("v2026.10.13") / "corvane-data.bin"));

  // Once per folder and process, whatever the outcome.
  const int before = copies;
  EXPECT_EQ(fill("v2026.10.13"), "");
  EXPECT_EQ(copies, before);
}

TEST_F(VanillaResources, NoMinecraftFolderAndUnpreparedBuilds) {
  // Not prepared: nothing is asked and nothing said.
  fs::create_directories(data("v2026.9.1"));
  EXPECT_EQ(fill("v2026.9.1"), "");
  EXPECT_EQ(copies, 0);

  prepare("v2026.10.13");
  EXPECT_EQ(fill("v2026.10.13"),
            "v2026.10.13: Programmer Art and High Contrast not added: no Minecraft folder found\n"
            "v2026.10.13: The title panorama not added: no Minecraft folder found\n"
            "v2026.10.13: The sounds not added: no Minecraft folder found\n");
  // Nothing was added: the data file stays.
  EXPECT_TRUE(fs::exists(data("v2026.10.13") / "corvane-data.bin"));
}

TEST_F(VanillaResources, CandidatesAreExistingFoldersEachOnce) {
  fs::create_directories(user.path() / ".minecraft");
  fs::create_directories(home.launcher_home() / "minecraft");
  Settings settings;
  settings.minecraft_dir = user.path() / ".minecraft" / ".";  // the player's folder again
  ASSERT_TRUE(settings_file::save(settings));
  EXPECT_EQ(minecraft_candidates(),
            (std::vector<fs::path>{user.path() / ".minecraft", (home.launcher_home() / "minecraft")}));
  settings.minecraft_dir = user.path() / "gone";
  ASSERT_TRUE(settings_file::save(settings));
  EXPECT_EQ(minecraft_candidates(),
            (std::vector<fs::path>{user.path() / ".minecraft", (home.launcher_home() / "minecraft")}));
}

}  // namespace
}  // namespace corvane::releases
