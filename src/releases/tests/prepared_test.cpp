#include "releases/prepared.hpp"

#include <gtest/gtest.h>

#include "backend/settings_file.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/test/temp_home.hpp"
#include "releases/hooks.hpp"

namespace corvane::releases {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts the disk reads; a client data folder is prepared when it holds "done".
class CountingPreparation final : public PreparationSide {
 public:
  std::vector<fs::path>* reads;
  explicit CountingPreparation(std::vector<fs::path>* list) : reads(list) {}
  bool version_is_prepared(std::string_view) override { return false; }
  std::vector<std::string> missing_assets(const fs::path&) override { return {}; }
  std::expected<void, std::string> copy_group(std::string_view, const fs::path&, const fs::path&) override {
    return {};
  }
  bool resources_complete(const fs::path& data) override {
    reads->push_back(data);
    return fs::exists(data / "done");
  }
};

class Prepared : public test::HomeTest {
 protected:
  Prepared() {
    set_preparation_side(std::make_unique<CountingPreparation>(&reads));
    forget_prepared_answers();
  }
  ~Prepared() override {
    set_preparation_side(nullptr);
    forget_prepared_answers();
  }
  fs::path version(std::string_view tag) const { return home.launcher_home() / "versions" / std::string(tag); }
  std::vector<fs::path> reads;
  ManualClock manual;
  ScopedClock scoped{manual};
};

TEST_F(Prepared, AnAnswerIsReusedForUnderFiveSecondsUnlessForgotten) {
  const fs::path data = version("v1") / ".local" / "corvane-client" / "1.21.4";
  fs::create_directories(data);
  test::write_file(version("v1") / "research-lock.json", R"({"minecraft": {"version": "1.21.4"}})");

  EXPECT_FALSE(version_is_prepared("v1"));
  ASSERT_EQ(reads, std::vector<fs::path>{data}) << "the build's own Minecraft version names its data folder";
  test::write_file(data / "done", "");
  manual.advance(seconds(4) + milliseconds(999));
  EXPECT_FALSE(version_is_prepared("v1")) << "four whole seconds: the kept answer";
  EXPECT_EQ(reads.size(), 1u);

  manual.advance(milliseconds(1));
  EXPECT_TRUE(version_is_prepared("v1")) << "five seconds after the first read";
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_TRUE(version_is_prepared("v1"));
  EXPECT_EQ(reads.size(), 2u);

  fs::remove(data / "done");
  forget_prepared_answers();
  EXPECT_FALSE(version_is_prepared("v1")) << "forgotten answers are read again at once";
  EXPECT_EQ(reads.size(), 3u);

  // Each tag has its own answer.
  EXPECT_FALSE(version_is_prepared("v2"));
  EXPECT_EQ(reads.size(), 4u);
}

TEST_F(Prepared, ATagThatNamesNoFolderIsNotPreparedAndReadsNothing) {
  for (auto tag : {"../v1", "", "a/b"}) EXPECT_FALSE(version_is_prepared(tag)) << tag;
  EXPECT_TRUE(reads.empty());
}

TEST_F(Prepared, MessagesNameTheTagAndTheBuildsMinecraftVersion) {
  fs::create_directories(version("v3"));
  test::write_file(version("v3") / "research-lock.json", R"({"minecraft": {"version": "1.21.4"}})");
  const auto text = not_prepared_message("v3");
  EXPECT_TRUE(text.starts_with("v3 is not prepared yet. Prepare it first: `corvane-launcher prepare --version v3` "
                               "uses your own Minecraft 1.21.4"))
      << text;
  EXPECT_TRUE(text.ends_with(".")) << text;
  EXPECT_NE(text.find("Mojang"), std::string::npos) << text;
  EXPECT_NE(not_prepared_message("v4").find("Minecraft 26.3"), std::string::npos) << "a build without a lock";
  EXPECT_EQ(version_gone_message("v3"), "v3 is no longer on this computer.");
}

TEST_F(Prepared, TheStageStaysWithinItsFourValues) {
  for (std::uint8_t value : {0, 2, 3}) {
    set_prepare_stage(value);
    EXPECT_EQ(prepare_stage(), value);
  }
  set_prepare_stage(9);
  EXPECT_EQ(prepare_stage(), 3);
  set_prepare_stage(0);
}

TEST(ResolveMinecraftDir, GivenThenSettingsThenAnotherLaunchersFolderThenTheDefault) {
  test::TempHome home;
  test::TempDir user;
  test::ScopedEnv home_env("HOME", user.path().string());
  test::ScopedEnv data_env("XDG_DATA_HOME", (user.path() / "data").string());

  EXPECT_EQ(resolve_minecraft_dir(std::nullopt), user.path() / ".minecraft") << "nothing found: the default";

  fs::create_directories(user.path() / "data" / "PrismLauncher");
  EXPECT_EQ(resolve_minecraft_dir(std::nullopt), user.path() / "data" / "PrismLauncher");

  auto settings = settings_file::load();
  settings.minecraft_dir = user.path() / "chosen";
  ASSERT_TRUE(settings_file::save(settings));
  EXPECT_EQ(resolve_minecraft_dir(std::nullopt), user.path() / "chosen") << "the settings win, existing or not";
  EXPECT_EQ(resolve_minecraft_dir(fs::path("/given")), fs::path("/given"));
}

}  // namespace
}  // namespace corvane::releases
