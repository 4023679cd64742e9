// Starts of the Corvane client prepared for the command line: the offline developer session
// of developer builds and the hand-off of a signed-in account, with a shell script as client.

#include "account/own_client.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "account/play.hpp"
#include "account/session.hpp"
#include "account/session_files.hpp"
#include "backend/versions.hpp"
#include "corvane/test/fake_microsoft.hpp"
#include "corvane/test/temp_home.hpp"
#include "releases/hooks.hpp"
#include "releases/prepared.hpp"

namespace corvane::account {
namespace {

namespace fs = std::filesystem;
using test::FakeMicrosoft;
using test::ScopedEnv;
using test::write_file;

const std::string revision = "0123456789abcdef0123456789abcdef01234567";
const std::string hint = "Sign in with `corvane-launcher account sign-in`.";
constexpr const char* answers_launch_api =
    R"(test "$1" = --launch-api || exit 9
echo '{"options":[{"name":"--developer-single-player","value":null}]}')";

// Which builds count as prepared.
class PreparedBuilds final : public releases::PreparationSide {
 public:
  explicit PreparedBuilds(std::vector<std::string> tags) : tags_(std::move(tags)) {}
  bool version_is_prepared(std::string_view tag) override {
    return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
  }
  std::vector<std::string> missing_assets(const fs::path&) override { return {}; }
  std::expected<void, std::string> copy_group(std::string_view, const fs::path&, const fs::path&) override {
    return {};
  }
  bool resources_complete(const fs::path&) override { return true; }

 private:
  std::vector<std::string> tags_;
};

class OwnClientTest : public test::HomeTest {
 protected:
  OwnClientTest() { fake.use(); }
  ~OwnClientTest() override {
    releases::set_preparation_side(nullptr);
    delete_session_files();
  }

  static fs::path folder(const std::string& tag) { return *backend::version_dir(tag); }
  static void installed(const std::string& tag) { write_file(folder(tag) / ".installed", ""); }
  static void developer_build(const std::string& tag, const std::string& rev = revision) {
    installed(tag);
    write_file(folder(tag) / "developer.json", R"({"revision":")" + rev + R"("})");
  }
  static void client(const std::string& tag, const std::string& script) {
    const fs::path program = folder(tag) / "corvane-client";
    write_file(program, "#!/bin/sh\n" + script + "\n");
    ::chmod(program.c_str(), 0755);
  }
  static void prepared(std::vector<std::string> tags) {
    releases::set_preparation_side(std::make_unique<PreparedBuilds>(std::move(tags)));
  }
  void session_files_gone() {
    EXPECT_TRUE(listed_session_files().empty());
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(sessions_folder(home.game_home()), ec) || ec);
  }

  FakeMicrosoft fake;
};

TEST_F(OwnClientTest, OfflineDeveloperSessionNeedsTheSwitchAndAnInstalledDeveloperBuild) {
  developer_build("developer-aaa");
  write_file(folder("developer-nomark") / "developer.json", R"({"revision":")" + revision + R"("})");
  developer_build("developer-dirmark");
  fs::remove(folder("developer-dirmark") / ".installed");
  fs::create_directories(folder("developer-dirmark") / ".installed");
  developer_build("developer-badrev", "0123");
  installed("developer-norecord");
  installed("v2026.1.1");
  write_file(folder("native-same") / "native-mods.json", R"({"base":"developer-aaa","corvane":")" + revision + R"("})");
  write_file(folder("native-other") / "native-mods.json",
             R"({"base":"developer-aaa","corvane":"1111111111111111111111111111111111111111"})");
  std::string upper = revision;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  write_file(folder("native-upper") / "native-mods.json", R"({"base":"developer-aaa","corvane":")" + upper + R"("})");
  write_file(folder("native-nocommit") / "native-mods.json", R"({"base":"developer-aaa"})");
  write_file(folder("native-broken") / "native-mods.json", R"({"base":)");
  write_file(folder("imported-x") / "imported.json", R"({"base":"developer-aaa","file":"client","sha256":"0"})");
  write_file(folder("imported-nofile") / "imported.json", R"({"base":"developer-aaa"})");

  struct Case {
    std::optional<std::string> switch_value;
    const char* tag;
    bool allowed;
  };
  const Case cases[] = {
      {"1", "developer-aaa", true},
      {std::nullopt, "developer-aaa", false},
      {"", "developer-aaa", false},
      {"yes", "developer-aaa", false},
      {"01", "developer-aaa", false},
      {" 1", "developer-aaa", false},
      {"1 ", "developer-aaa", false},
      {"1", "developer-nomark", false},
      {"1", "developer-dirmark", false},
      {"1", "developer-badrev", false},
      {"1", "developer-norecord", false},
      {"1", "developer-missing", false},
      {"1", "v2026.1.1", false},
      // A native build stands for its base while it was made from the base's current commit.
      {"1", "native-same", true},
      {"1", "native-other", false},
      {"1", "native-upper", false},
      {"1", "native-nocommit", false},
      {"1", "native-broken", false},
      {"1", "imported-x", true},
      {"1", "imported-nofile", false},
  };
  for (const auto& c : cases) {
    ScopedEnv offline("CORVANE_LAUNCHER_DEVELOPER_OFFLINE", c.switch_value);
    EXPECT_EQ(offline_developer_session(c.tag), c.allowed) << c.tag << " " << c.switch_value.value_or("(unset)");
  }
}

TEST_F(OwnClientTest, SelectedInstanceOfflineDeveloperSession) {
  ScopedEnv offline("CORVANE_LAUNCHER_DEVELOPER_OFFLINE", "1");
  developer_build("developer-aaa");
  struct Case {
    const char* instances;
    bool allowed;
  };
  const Case cases[] = {
      {R"({"instances": {"corvane": {"version": "developer-aaa"}}})", true},
      {R"({"instances": {"corvane": {"version": "developer-gone"}}})", false},
      {R"({"instances": {"corvane": {"version": "developer-aaa", "java": {"minecraft": "1.21.4"}}}})", false},
  };
  for (const auto& c : cases) {
    write_file(home.launcher_home() / "instances.json", c.instances);
    EXPECT_EQ(selected_offline_developer_session(), c.allowed) << c.instances;
  }
}

TEST_F(OwnClientTest, OfflineDeveloperPlayCarriesNoSession) {
  ScopedEnv offline("CORVANE_LAUNCHER_DEVELOPER_OFFLINE", "1");
  // The launcher's own session variables must not reach the client.
  ScopedEnv session("CORVANE_SESSION_FILE", "/tmp/elsewhere");
  ScopedEnv sessions("CORVANE_ACCOUNT_SESSIONS", "[]");
  developer_build("developer-aaa");
  client("developer-aaa", answers_launch_api);
  write_file(home.launcher_home() / "settings.json", R"({"game_args": ["--fps", "60 frames"]})");
  prepared({"developer-aaa"});

  auto command = play_own_client_default("developer-aaa");
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->program, folder("developer-aaa") / "corvane-client");
  EXPECT_EQ(command->args, (std::vector<std::string>{"--developer-single-player", "--fps", "60 frames"}));
  for (const char* name : {"CORVANE_SESSION_FILE", "CORVANE_ACCOUNT_SESSIONS", "CORVANE_LAUNCHER_EXE"}) {
    auto change = command->env_change(name);
    ASSERT_TRUE(change) << name;
    EXPECT_FALSE(*change) << name;
  }
  EXPECT_TRUE(check_offline_developer_command(*command));
  EXPECT_TRUE(listed_session_files().empty());

  // A client that cannot enforce it is not played.
  client("developer-aaa", R"(echo '{"options":[]}')");
  EXPECT_EQ(play_own_client_default("developer-aaa").error(),
            "This game cannot enforce offline developer single-player. Rebuild and reinstall the developer game and "
            "its native mods.");

  // A named account never plays offline: it needs its sign-in.
  client("developer-aaa", answers_launch_api);
  EXPECT_EQ(play_own_client("developer-aaa", "nobody").error(), "That account isn't signed in. " + hint);
}

TEST_F(OwnClientTest, PlayNeedsASignIn) {
  installed("v2026.1.1");
  prepared({"v2026.1.1"});
  EXPECT_EQ(play_own_client_default("v2026.1.1").error(), std::string(missing_sign_in_text) + " " + hint);

  // A named account whose sign-in has expired: the renewal's text and the hint, no file.
  Account beta{FakeMicrosoft::player_uuid, "Beta", std::nullopt, std::nullopt};
  ASSERT_TRUE(keychain().set(beta.uuid, secrets_json(Secrets{"r", true, "mc", unix_now() + 10, "x"})));
  ASSERT_TRUE(save_accounts(Accounts{{beta}, beta.uuid, {}}));
  EXPECT_EQ(play_own_client("v2026.1.1", "beta").error(), std::string(sign_in_expired_text) + " " + hint);
  session_files_gone();
  ASSERT_TRUE(keychain().remove(beta.uuid));
}

TEST_F(OwnClientTest, SignedInPlayHandsTheSessionFileOverOrRemovesIt) {
  Account alpha{FakeMicrosoft::player_uuid, FakeMicrosoft::player_name, std::nullopt, std::nullopt};
  ASSERT_TRUE(keychain().set(alpha.uuid, secrets_json(Secrets{"stored-refresh", false, "mc-access-stored", unix_now() + 86400, "x1"})));
  ASSERT_TRUE(save_accounts(Accounts{{alpha}, alpha.uuid, {}}));
  installed("v2026.1.1");
  write_file(folder("v2026.1.1") / "research-lock.json", R"({"minecraft": {"version": "1.21.4"}})");
  write_file(home.launcher_home() / "settings.json", R"({"game_args": ["--demo"]})");

  prepared({"v2026.1.1"});
  auto command = play_own_client_default("v2026.1.1");
  ASSERT_TRUE(command) << command.error();
  ASSERT_EQ(command->args.size(), 3u);
  EXPECT_EQ(command->args[0], "--session-file");
  EXPECT_EQ(command->args[2], "--demo");
  const fs::path file = command->args[1];
  EXPECT_EQ(file.parent_path(), sessions_folder(home.game_home()));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(listed_session_files(), std::vector<fs::path>{file});
  EXPECT_EQ(command->env_value("CORVANE_LAUNCHER_EXE"), fs::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(check_offline_developer_command(*command));
  delete_session_files();

  // A version that cannot be switched to takes the file written for this play with it.
  prepared({});
  auto refused = play_own_client_default("v2026.1.1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), releases::not_prepared_message("v2026.1.1"));
  EXPECT_NE(refused.error().find("`corvane-launcher prepare --version v2026.1.1` uses your own Minecraft 1.21.4,"),
            std::string::npos);
  session_files_gone();

  EXPECT_EQ(play_own_client("v2026.9.9", "fake_player").error(), "v2026.9.9 is not installed.");
  session_files_gone();
  ASSERT_TRUE(keychain().remove(alpha.uuid));
}

}  // namespace
}  // namespace corvane::account
