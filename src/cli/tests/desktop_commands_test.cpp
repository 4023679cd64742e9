// desktop-entry as a process, and the runner of `instance shortcut`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/shortcut_commands.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

void expect_valid(const fs::path& file) {
  auto check = test::run_program("/usr/bin/desktop-file-validate", {file.string()});
  EXPECT_EQ(check.exit_code, 0) << file << "\n" << check.out << check.err;
  EXPECT_EQ(check.out, "") << file;
}

class DesktopCommands : public test::HomeTest {};

TEST_F(DesktopCommands, DesktopEntryRecordsTheChoiceAndWritesOrRemovesTheEntry) {
  auto env = home.environment();
  env["CORVANE_LAUNCHER_DESKTOP_EXEC"] = (home.root() / "my apps" / "100% corvane-launcher").string();
  const fs::path entry = home.root() / "xdg-data" / "applications" / "corvane-launcher.desktop";
  auto made = test::run_launcher({"desktop-entry"}, {.env = env});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.out, "Corvane is in the applications menu.\n");
  expect_valid(entry);
  EXPECT_THAT(test::read_file(entry), HasSubstr("Exec=\"" + (home.root() / "my apps").string() + "/100%% corvane-launcher\"\n"));
  EXPECT_THAT(test::read_file(home.launcher_home() / "settings.json"), HasSubstr("\"desktop_entry\": true"));

  for (int i = 0; i < 2; ++i) {
    auto removed = test::run_launcher({"desktop-entry", "--remove"}, {.env = env});
    ASSERT_EQ(removed.exit_code, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed Corvane from the applications menu.\n");
  }
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_THAT(test::read_file(home.launcher_home() / "settings.json"), HasSubstr("\"desktop_entry\": false"));
}

TEST_F(DesktopCommands, InstanceShortcutReportsWhatItMadeAndRemoved) {
  test::ScopedEnv desktop("CORVANE_LAUNCHER_DESKTOP", (home.root() / "Desktop").string());
  test::ScopedEnv trash("CORVANE_LAUNCHER_TRASH", (home.root() / "trash").string());
  const std::string id = R"(my "pack" 50% \ 2)";
  const fs::path file = home.root() / "Desktop" / "Pack (Corvane).desktop";

  testing::internal::CaptureStdout();
  EXPECT_TRUE(run_instance_shortcut(id, "Pack", false, false).ok());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Made: " + file.string() + "\n");
  expect_valid(file);

  testing::internal::CaptureStdout();
  EXPECT_TRUE(run_instance_shortcut(id, "Pack", true, true).ok());
  auto json = nlohmann::json::parse(testing::internal::GetCapturedStdout());
  EXPECT_EQ(json, nlohmann::json({{"instance", id}, {"paths", {file.string()}}}));

  testing::internal::CaptureStdout();
  EXPECT_TRUE(run_instance_shortcut(id, "Pack", true, false).ok());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pack has no shortcut.\n");
}

}  // namespace
}  // namespace corvane::cli
