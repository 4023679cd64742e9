#include "backend/self_update.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::backend {
namespace {

using test::ScopedEnv;

class UpdateNote : public test::HomeTest {
 protected:
  std::filesystem::path note() const { return home.launcher_home() / ".launcher-update-failed"; }
};

TEST_F(UpdateNote, IsReadOnceAndOnlyWhenNewer) {
  struct Case {
    const char* text;
    std::optional<std::string> reason;
  };
  for (const auto& c : std::vector<Case>{{"0.2.110\n  the download was cut  \n", "the download was cut"},
                                         {"0.2.109-mirror.3\nold news", std::nullopt},
                                         {"0.2.109-mirror.2\nolder", std::nullopt},
                                         {"0.2.109\nthe release after the mirror build", "the release after the mirror build"},
                                         {"0.1.0\nolder", std::nullopt},
                                         {"not a version\nreason", "not a version\nreason"},
                                         {"  no line feed  ", "no line feed"},
                                         {"", std::nullopt},
                                         {"0.3.0\n   ", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    test::write_file(note(), c.text);
    EXPECT_EQ(take_update_failure_note(), c.reason);
    EXPECT_FALSE(std::filesystem::exists(note()));
  }
  EXPECT_EQ(take_update_failure_note(), std::nullopt);
}

TEST(SelfUpdate, VersionOrder) {
  EXPECT_TRUE(version_newer("0.2.110", "0.2.109-mirror.3"));
  EXPECT_TRUE(version_newer("0.2.109", "0.2.109-mirror.3"));
  EXPECT_TRUE(version_newer("0.2.109-mirror.10", "0.2.109-mirror.3"));
  EXPECT_FALSE(version_newer("0.2.109-mirror.3", "0.2.109-mirror.3"));
  EXPECT_FALSE(version_newer("v0.3.0", "0.2.0"));
}

TEST(SelfUpdate, InstallLockBesideTheProgram) {
  EXPECT_EQ(install_lock_path("/opt/corvane/corvane-launcher"), "/opt/corvane/corvane-launcher.lock");
  EXPECT_EQ(install_lock_path("/Applications/Corvane.app/Contents/MacOS/corvane-launcher"),
            "/Applications/Corvane.app.lock");
}

TEST(SelfUpdate, AppBundleOnlyForTheFullMacOsLayout) {
  struct Case {
    const char* program;
    std::optional<std::filesystem::path> bundle;
  } cases[] = {
      {"/Applications/Corvane.app/Contents/MacOS/corvane-launcher", "/Applications/Corvane.app"},
      {"/Applications/Corvane/Contents/MacOS/corvane-launcher", std::nullopt},
      {"/Applications/Corvane.app/Resources/MacOS/corvane-launcher", std::nullopt},
      {"/Applications/Corvane.app/Contents/Linux/corvane-launcher", std::nullopt},
      {"/Applications/Corvane.app/Contents/MacOS", std::nullopt},
      {"corvane-launcher", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mac_app_bundle_of(c.program), c.bundle) << c.program;
}

TEST(SelfUpdate, ProgramPathAndRestartFlag) {
  EXPECT_TRUE(program_path().is_absolute());
  EXPECT_EQ(program_path(), program_path());
  ScopedEnv flag("CORVANE_LAUNCHER_MIN_RESTARTED", "");
  take_min_restarted_flag();
  EXPECT_TRUE(min_restarted());
  EXPECT_EQ(std::getenv("CORVANE_LAUNCHER_MIN_RESTARTED"), nullptr);
}

TEST(SelfUpdate, ManagedInstallPaths) {
  for (const char* managed : {"/usr/bin/corvane-launcher", "/nix/store/abc-corvane/bin/corvane-launcher", "/app/bin/x"})
    EXPECT_TRUE(is_managed_install_path(managed)) << managed;
  for (const char* own : {"/usr/local/bin/corvane-launcher", "/usrx/bin/corvane-launcher", "/home/u/corvane-launcher",
                          "/application/x"})
    EXPECT_FALSE(is_managed_install_path(own)) << own;
}

TEST(SelfUpdate, StagedUpdateSlot) {
  EXPECT_FALSE(take_staged_update());
  stage_update({"/tmp/a", "1.0.0", "aa"});
  stage_update({"/tmp/b", "1.0.1", "bb"});
  auto taken = take_staged_update();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->program, "/tmp/b");
  EXPECT_FALSE(take_staged_update());
}

}  // namespace
}  // namespace corvane::backend
