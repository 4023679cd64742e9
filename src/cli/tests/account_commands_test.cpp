// The `account` commands run as the program itself against the fake Microsoft services; the
// sign-ins that must keep their tokens run in a private D-Bus session with a real gnome-keyring.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_microsoft.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::FakeMicrosoft;
using S = FakeMicrosoft::Service;

using test::read_file;

bool lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

class AccountCommands : public test::HomeTest {
 protected:
  fs::path user_home() const { return home.root() / "user"; }
  fs::path keyrings() const { return home.root() / "keyrings-data"; }

  std::map<std::string, std::optional<std::string>> environment() const {
    auto env = home.environment();
    for (const auto& [name, value] : fake.environment()) env[name] = value;
    env["CORVANE_TEST_SKIP_WAITS"] = "1";
    return env;
  }

  // The program with no Secret Service at all: the memory keychain.
  test::RunResult run(const std::vector<std::string>& args) const {
    test::RunOptions options;
    options.env = environment();
    options.env["CORVANE_NO_KEYCHAIN"] = "1";
    return test::run_launcher(args, options);
  }

  // A program in a private D-Bus session with the login keyring unlocked (empty password);
  // the keyring's files stay in the test's home, so later sessions see the same secrets.
  test::RunResult in_keyring(const fs::path& program, const std::vector<std::string>& args) const {
    fs::create_directories(user_home());
    fs::create_directories(home.root() / "run");
    fs::permissions(home.root() / "run", fs::perms::owner_all);
    test::RunOptions options;
    options.env = environment();
    options.env["CORVANE_NO_KEYCHAIN"] = std::nullopt;
    options.env["HOME"] = user_home().string();
    options.env["XDG_DATA_HOME"] = keyrings().string();
    options.env["XDG_RUNTIME_DIR"] = (home.root() / "run").string();
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    // Full stacks, so that the suppression can name the library.
    options.env["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0";
    options.env["LSAN_OPTIONS"] = "suppressions=" CORVANE_TEST_DATA_DIR "/lsan-libsecret.supp";
    std::vector<std::string> words = {"--", "/bin/sh", "-c",
                                      "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97; "
                                      "exec \"$@\"",
                                      "sh", program.string()};
    words.insert(words.end(), args.begin(), args.end());
    return test::run_program("/usr/bin/dbus-run-session", words, options);
  }
  test::RunResult launcher_in_keyring(const std::vector<std::string>& args) const {
    return in_keyring(test::launcher_path(), args);
  }

  // No token, code or refresh token of the fake in the run's output.
  void expect_no_secret(const test::RunResult& result) const {
    for (const auto& secret : fake.secrets()) {
      EXPECT_THAT(result.out, ::testing::Not(HasSubstr(secret)));
      EXPECT_THAT(result.err, ::testing::Not(HasSubstr(secret)));
    }
  }

  void sign_in_in_keyring() {
    auto signed_in = launcher_in_keyring({"account", "sign-in"});
    ASSERT_EQ(signed_in.exit_code, 0) << signed_in.out << signed_in.err;
  }

  FakeMicrosoft fake;
};

TEST_F(AccountCommands, SignInKeepsTheAccountInTheFileAndTheTokensInTheKeychain) {
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_pending"));
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_pending"));
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("slow_down"));
  auto signed_in = launcher_in_keyring({"account", "sign-in"});
  ASSERT_EQ(signed_in.exit_code, 0) << signed_in.out << signed_in.err;
  EXPECT_THAT(signed_in.err,
              HasSubstr("To sign in, open http://login.test/link in a browser and enter the code FAKE-C0DE\n"));
  EXPECT_EQ(signed_in.out, "Signed in as Fake_Player.\n");
  EXPECT_EQ(fake.requests(S::device_token), 4u);
  expect_no_secret(signed_in);

  auto text = read_file(home.launcher_home() / "accounts.json");
  EXPECT_EQ(text, R"({
  "accounts": [
    {
      "uuid": "0a1b2c3d4e5f60718293a4b5c6d7e8f9",
      "name": "Fake_Player",
      "skin": [
        "http://textures.test/skin",
        "slim"
      ],
      "cape": null
    }
  ],
  "selected": "0a1b2c3d4e5f60718293a4b5c6d7e8f9"
}
)");

  auto list = launcher_in_keyring({"account", "list", "--json"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  auto document = nlohmann::ordered_json::parse(list.out);
  ASSERT_EQ(document["accounts"].size(), 1u);
  const auto& entry = document["accounts"][0];
  EXPECT_EQ(entry["name"], "Fake_Player");
  EXPECT_TRUE(lower_hex(entry["uuid"].get<std::string>(), 32)) << entry["uuid"];
  EXPECT_EQ(entry["selected"], true);
  EXPECT_EQ(entry["authentication"]["state"], "ready");
  EXPECT_EQ(entry["authentication"]["message"], "Ready for online play");
  EXPECT_TRUE(entry["authentication"]["expires_at"].is_number_unsigned());
  EXPECT_EQ(document["sign_in_configured"], true);
  EXPECT_EQ(document["owner"], true);
  expect_no_secret(list);

  auto plain = launcher_in_keyring({"account"});
  EXPECT_EQ(plain.out, "* Fake_Player  0a1b2c3d4e5f60718293a4b5c6d7e8f9  Ready for online play\n");

  // The tokens are in the keychain ...
  auto search = in_keyring("/usr/bin/secret-tool", {"search", "--all", "--unlock", "user", FakeMicrosoft::player_uuid});
  EXPECT_THAT(search.out + search.err, HasSubstr(fake.last_refresh_token())) << search.out << search.err;
  EXPECT_THAT(search.out + search.err, HasSubstr(fake.last_minecraft_token()));
  // ... and in no file of the data homes.
  for (const auto& file : fs::recursive_directory_iterator(home.root())) {
    if (!file.is_regular_file() || file.path().string().starts_with(keyrings().string())) continue;
    auto bytes = read_file(file.path());
    for (const auto& secret : fake.secrets()) EXPECT_THAT(bytes, ::testing::Not(HasSubstr(secret))) << file.path();
  }
}

TEST_F(AccountCommands, ChainRefusalsEndTheSignInWithTheirSentence) {
  struct Case {
    std::vector<std::pair<S, FakeMicrosoft::Answer>> answers;
    std::string sentence;
  };
  std::vector<Case> cases;
  cases.push_back({{{S::xsts, {401, nlohmann::json::parse(R"({"XErr":2148916238})")}}},
                   "This is a child account: an adult has to add it to a Microsoft family first."});
  cases.push_back({{{S::launcher_login, {403, nullptr}}, {S::login_with_xbox, {429, nullptr}}},
                   "Too many sign-ins in a short time. Wait a minute and try again."});
  cases.push_back({{{S::profile, {404, nullptr}}},
                   "This account has no Minecraft profile yet. Create one at https://www.minecraft.net, then sign in "
                   "again."});
  cases.push_back({{{S::device_token, FakeMicrosoft::oauth_error("expired_token")}},
                   "The sign-in code expired. Start again."});
  for (const auto& c : cases) {
    for (const auto& [service, answer] : c.answers) fake.queue(service, answer);
    auto result = run({"account", "sign-in"});
    EXPECT_EQ(result.exit_code, 1) << c.sentence;
    EXPECT_THAT(result.err, HasSubstr("error: " + c.sentence + "\n"));
    expect_no_secret(result);
    EXPECT_FALSE(fs::exists(home.launcher_home() / "accounts.json"));
  }
}

TEST_F(AccountCommands, WithoutAClientIdNothingIsAsked) {
  test::RunOptions options;
  options.env = environment();
  options.env["CORVANE_MSA_CLIENT_ID"] = "  ";
  auto result = test::run_launcher({"account", "sign-in"}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("This build of the launcher has no Microsoft sign-in (CORVANE_MSA_CLIENT_ID), so "
                                    "it can't start the game."));
  EXPECT_EQ(fake.server().total_requests(), 0u);
  auto list = test::run_launcher({"account", "list", "--json"}, options);
  EXPECT_EQ(nlohmann::ordered_json::parse(list.out)["sign_in_configured"], false);
}

TEST_F(AccountCommands, ARefusedRefreshTokenStopsLaterRenewalsWithoutARequest) {
  sign_in_in_keyring();
  fake.queue(S::refresh, FakeMicrosoft::oauth_error("invalid_grant"));
  const std::string line = "error: Sign in again: Your Microsoft sign-in expired. Sign in again.\n";
  auto first = launcher_in_keyring({"account", "refresh", "fake_player"});
  EXPECT_EQ(first.exit_code, 1);
  EXPECT_THAT(first.err, HasSubstr(line));
  EXPECT_EQ(fake.requests(S::refresh), 1u);

  auto second = launcher_in_keyring({"account", "refresh", "Fake_Player", "--json"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  auto status = nlohmann::ordered_json::parse(second.out);
  EXPECT_EQ(status["state"], "sign_in_required");
  EXPECT_EQ(status["message"], "Your Microsoft sign-in expired. Sign in again.");
  auto third = launcher_in_keyring({"account", "refresh", FakeMicrosoft::profile_id});
  EXPECT_THAT(third.err, HasSubstr(line));
  EXPECT_EQ(fake.requests(S::refresh), 1u);
  EXPECT_EQ(launcher_in_keyring({"account"}).out,
            "* Fake_Player  0a1b2c3d4e5f60718293a4b5c6d7e8f9  Sign in again\n");

  // The running game gets no session file either.
  auto session = launcher_in_keyring({"account", "session", "Fake_Player", "--json"});
  EXPECT_EQ(session.exit_code, 0);
  EXPECT_EQ(nlohmann::ordered_json::parse(session.out)["authentication"]["state"], "sign_in_required");
  EXPECT_EQ(launcher_in_keyring({"account", "session", "Fake_Player"}).exit_code, 1);
}

TEST_F(AccountCommands, RefreshRenewsEvenAFreshTokenAndSessionWritesAPrivateFile) {
  sign_in_in_keyring();
  fake.profile()["name"] = "Renamed_Player";
  auto refreshed = launcher_in_keyring({"account", "refresh", "fake_player"});
  EXPECT_EQ(refreshed.exit_code, 0) << refreshed.err;
  EXPECT_EQ(refreshed.out, "Ready for online play: Ready for online play\n");
  EXPECT_EQ(fake.requests(S::refresh), 1u);
  expect_no_secret(refreshed);
  EXPECT_THAT(read_file(home.launcher_home() / "accounts.json"), HasSubstr("\"name\": \"Renamed_Player\""));

  auto session = launcher_in_keyring({"account", "session", "renamed_player", "--json"});
  ASSERT_EQ(session.exit_code, 0) << session.err;
  fs::path file = nlohmann::ordered_json::parse(session.out)["session_file"].get<std::string>();
  EXPECT_EQ(file.parent_path(), home.game_home() / "sessions");
  auto name = file.filename().string();
  EXPECT_TRUE(name.starts_with("session-") && name.ends_with(".json") && lower_hex(name.substr(8, name.size() - 13), 24))
      << name;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto content = nlohmann::ordered_json::parse(read_file(file));
  EXPECT_EQ(content.dump(), nlohmann::ordered_json({{"name", "Renamed_Player"},
                                                    {"uuid", FakeMicrosoft::player_uuid},
                                                    {"access_token", fake.last_minecraft_token()},
                                                    {"user_type", "msa"},
                                                    {"xuid", "2535400000000001"}})
                                .dump());
}

TEST_F(AccountCommands, SelectAndSignOut) {
  sign_in_in_keyring();
  EXPECT_EQ(launcher_in_keyring({"account", "select", "FAKE_PLAYER"}).out, "The game plays as Fake_Player.\n");
  auto unknown = launcher_in_keyring({"account", "sign-out", "Nobody"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(unknown.err, HasSubstr("error: No signed-in account Nobody. See `corvane-launcher account`.\n"));

  auto out = launcher_in_keyring({"account", "sign-out", "fake_player"});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "Signed out Fake_Player.\n");
  auto search = in_keyring("/usr/bin/secret-tool", {"search", "--all", "user", FakeMicrosoft::player_uuid});
  EXPECT_THAT(search.out + search.err, ::testing::Not(HasSubstr(fake.last_refresh_token())));
  auto empty = launcher_in_keyring({"account"});
  EXPECT_EQ(empty.out, "No Microsoft account signed in. Play needs one: corvane-launcher account sign-in\n");
  auto json = nlohmann::ordered_json::parse(launcher_in_keyring({"account", "list", "--json"}).out);
  EXPECT_EQ(json.dump(), R"({"accounts":[],"sign_in_configured":true,"owner":false})");
}

TEST_F(AccountCommands, SignInAgainForAnAccountPrintsTwoJsonObjects) {
  sign_in_in_keyring();
  auto again = launcher_in_keyring({"account", "sign-in", "--for", "fake_player", "--json"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  std::stringstream documents(again.out);
  nlohmann::ordered_json first, second;
  documents >> first >> second;
  EXPECT_EQ(first.dump(), R"({"link":"http://login.test/link","code":"FAKE-C0DE"})");
  EXPECT_EQ(second.dump(), nlohmann::ordered_json({{"signed_in", FakeMicrosoft::player_uuid}}).dump());
  expect_no_secret(again);

  // Another Microsoft account is refused and nothing is stored.
  fake.profile()["id"] = "ffffffffffffffffffffffffffffffff";
  fake.profile()["name"] = "Other_Player";
  auto other = launcher_in_keyring({"account", "sign-in", "--for", "Fake_Player"});
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_THAT(other.err, HasSubstr("error: Signed in as Other_Player instead of Fake_Player. Use the Microsoft account "
                                   "for Fake_Player and try again.\n"));
  EXPECT_THAT(read_file(home.launcher_home() / "accounts.json"), ::testing::Not(HasSubstr("Other_Player")));
}

}  // namespace
}  // namespace corvane::cli
