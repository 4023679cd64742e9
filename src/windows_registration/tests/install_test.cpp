#include "windows_registration/install.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/base/json_record.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::windows_registration {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class QuietInstall : public test::HomeTest {
 protected:
  std::map<std::string, std::optional<std::string>> env() const {
    auto env = home.environment();
    env["CORVANE_LAUNCHER_SETUP"] = "1";
    env["CORVANE_LAUNCHER_SETUP_DIR"] = std::nullopt;
    env["CORVANE_LAUNCHER_DESKTOP"] = (home.root() / "Desktop").string();
    env["CORVANE_LAUNCHER_DESKTOP_EXEC"] = std::nullopt;
    return env;
  }
  test::RunResult run(const std::vector<std::string>& args) { return test::run_launcher(args, {.env = env()}); }
  fs::path data() const { return *env().at("XDG_DATA_HOME"); }
  fs::path record_file() const { return data() / "corvane-launcher-install" / "install.json"; }
};

TEST_F(QuietInstall, SetupThenUninstallWithDataLeavesOnlyWhatTheUserOwned) {
  const fs::path chosen = home.root() / "apps";
  const fs::path folder = chosen / "Corvane Launcher";
  test::write_file(folder / "notes.txt", "mine");
  test::write_file(folder / "corvane-launcher.notes", "mine too");
  // The launcher's data holds a link into a folder of the user's.
  test::write_file(home.root() / "elsewhere" / "precious.txt", "keep");
  test::write_file(home.launcher_home() / "settings.json", "{}");
  fs::create_directory_symlink(home.root() / "elsewhere", home.launcher_home() / "linked");

  // Another copy's desktop entry stays.
  test::write_file(home.root() / "Desktop" / "Other.desktop", "[Desktop Entry]\nExec=/elsewhere/corvane-launcher\n");
  auto setup = run({"setup", "--quiet", "--desktop-shortcut", "--dir", chosen.string()});
  ASSERT_EQ(setup.exit_code, 0) << setup.err;
  const fs::path menu = data() / "applications" / "corvane-launcher.desktop";
  const fs::path desktop = home.root() / "Desktop" / "Corvane Launcher.desktop";
  for (const auto& entry : {menu, desktop}) {
    auto check = test::run_program("/usr/bin/desktop-file-validate", {entry.string()});
    EXPECT_EQ(check.exit_code, 0) << entry << check.out << check.err;
    EXPECT_THAT(test::read_file(entry), HasSubstr("TryExec=" + (folder / "corvane-launcher").string() + "\n"));
  }
  EXPECT_EQ(setup.out, (folder / "corvane-launcher").string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(folder / "corvane-launcher"));
  auto record = json::OrderedJson::parse(test::read_file(record_file()));
  EXPECT_EQ(record["InstallDir"], folder.string());
  EXPECT_EQ(record["UninstallString"], "\"" + (folder / "corvane-launcher").string() + "\" uninstall");
  EXPECT_EQ(record["Version"], "0.2.109-mirror.3");

  // Setup again from the installed copy: an update in place.
  auto again = test::run_program(folder / "corvane-launcher", {"setup", "--quiet"}, {.env = env()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, (folder / "corvane-launcher").string() + "\n");

  // The data removal takes a launcher home named as the launcher's own.
  auto uninstall_env = env();
  const fs::path own_home = home.root() / "corvane-launcher";
  fs::rename(home.launcher_home(), own_home);
  uninstall_env["CORVANE_LAUNCHER_HOME"] = own_home.string();
  auto uninstall = test::run_launcher({"uninstall", "--quiet", "--remove-data"}, {.env = uninstall_env});
  ASSERT_EQ(uninstall.exit_code, 0) << uninstall.err;
  EXPECT_EQ(uninstall.err, "");
  EXPECT_FALSE(fs::exists(folder / "corvane-launcher"));
  EXPECT_FALSE(fs::exists(folder / "corvane-launcher.lock"));
  EXPECT_EQ(test::read_file(folder / "notes.txt"), "mine");
  EXPECT_EQ(test::read_file(folder / "corvane-launcher.notes"), "mine too");
  EXPECT_FALSE(fs::exists(record_file()));
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_TRUE(fs::exists(home.root() / "Desktop" / "Other.desktop"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(own_home)));
  EXPECT_EQ(test::read_file(home.root() / "elsewhere" / "precious.txt"), "keep");

  auto twice = test::run_launcher({"uninstall", "--quiet"}, {.env = uninstall_env});
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_EQ(twice.err, "Corvane Launcher is not installed for this account.\n");
}

TEST_F(QuietInstall, AFolderSetupMadeGoesAndAForeignProgramFileIsNotTakenOver) {
  const fs::path folder = home.root() / "fresh" / "Corvane Launcher";
  ASSERT_EQ(run({"setup", "--quiet", "--dir", folder.string()}).exit_code, 0);
  auto uninstall = run({"uninstall", "--quiet"});
  EXPECT_EQ(uninstall.exit_code, 0) << uninstall.err;
  EXPECT_EQ(uninstall.err, "");
  EXPECT_FALSE(fs::exists(folder));

  const fs::path taken = home.root() / "taken";
  test::write_file(taken / "Corvane Launcher" / "corvane-launcher", "a script of the user's");
  auto refused = run({"setup", "--quiet", "--dir", taken.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("was not installed by Corvane Launcher"));
  EXPECT_EQ(test::read_file(taken / "Corvane Launcher" / "corvane-launcher"), "a script of the user's");
}

TEST_F(QuietInstall, DataOutsideTheLaunchersOwnFolderIsNotRemoved) {
  ASSERT_EQ(run({"setup", "--quiet", "--dir", (home.root() / "apps").string()}).exit_code, 0);
  auto uninstall_env = env();
  const fs::path data_home = home.root() / "data";
  test::write_file(data_home / "keep.txt", "x");
  uninstall_env["CORVANE_LAUNCHER_HOME"] = data_home.string();
  auto uninstall = test::run_launcher({"uninstall", "--quiet", "--remove-data"}, {.env = uninstall_env});
  EXPECT_EQ(uninstall.exit_code, 0);
  EXPECT_THAT(uninstall.err, HasSubstr("Not removed: " + data_home.string() + " (not the launcher's own folder)"));
  EXPECT_TRUE(fs::exists(data_home / "keep.txt"));
}

}  // namespace
}  // namespace corvane::windows_registration
