#include "game_log/game_log.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/accounts_file.hpp"
#include "corvane/test/fake_paste.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::game_log {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

TEST(LogSharing, NamesAreMaskedOnlyWhereTheyStandAsWords) {
  struct Case {
    const char* log;
    const char* masked;
  };
  const std::vector<std::string> names = names_to_hide({"Steve", "Jo"});
  for (const auto& c : std::vector<Case>{
           {"<Steve> hi", "<<player>> hi"},
           {"Steve joined", "<player> joined"},
           {"steve and STEVE", "<player> and <player>"},
           {"Steven and Steve_2 and xSteve", "Steven and Steve_2 and xSteve"},
           {"Jo left", "Jo left"},  // two letters are never masked
           {"Stevé and Steveé", "Stevé and Steveé"},
           {"(Steve)", "(<player>)"},
       }) {
    SCOPED_TRACE(c.log);
    EXPECT_EQ(replace_player_name(c.log, std::nullopt, names), c.masked);
  }
}

TEST(LogSharing, ALongerNameGoesBeforeAShorterOneItHolds) {
  auto names = names_to_hide({"Ann", "Ann Lee", "Ann"});
  EXPECT_EQ(names, (std::vector<std::string>{"Ann Lee", "Ann"}));
  EXPECT_EQ(replace_player_name("Ann Lee met Ann", std::nullopt, names), "<player> met <player>");
}

TEST(LogSharing, HomePathIsReplacedWithEitherSeparator) {
  EXPECT_EQ(replace_player_name("C:\\Users\\sam\\game and C:/Users/sam/x", fs::path("C:\\Users\\sam"), {}),
            "~\\game and ~/x");
  EXPECT_EQ(replace_player_name("/home/sam/.local and \\home\\sam\\x", fs::path("/home/sam"), {}), "~/.local and ~\\x");
  // A home of one byte would turn every separator into "~".
  EXPECT_EQ(replace_player_name("/a/b", fs::path("/"), {}), "/a/b");
}

TEST(LogSharing, SecretsAreScrubbed) {
  struct Case {
    const char* log;
    const char* scrubbed;
  };
  for (const auto& c : std::vector<Case>{
           {"[main/INFO]: Session ID is token:abc.def:0123\r\nnext\n",
            "[main/INFO]: Session ID is <redacted>\r\nnext\n"},
           {"session token:eyJabc:1234abcd here", "session token:<redacted>:<redacted> here"},
           {"token: spaced stays", "token: spaced stays"},
           {"bearer eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl end", "bearer <redacted> end"},
           {"not a jwt eyJonly.", "not a jwt eyJonly."},
           {"--username Steve --accessToken abc123 --uuid x", "--username Steve --accessToken <redacted> --uuid x"},
           {"[\"--accessToken\", \"abc123\", \"--version\"]", "[\"--accessToken\", \"<redacted>\", \"--version\"]"},
           {"--accessToken=abc123", "--accessToken=<redacted>"},
       }) {
    SCOPED_TRACE(c.log);
    EXPECT_EQ(scrub_secrets(c.log), c.scrubbed);
    // Masking scrubs too, and a second pass changes nothing.
    EXPECT_EQ(replace_player_name(c.log, std::nullopt, {}), c.scrubbed);
    EXPECT_EQ(scrub_secrets(c.scrubbed), c.scrubbed);
  }
}

std::string numbered_lines(std::size_t count) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) out += std::to_string(i) + "\n";
  return out;
}

TEST(LogSharing, TheUploadIsBoundedTail) {
  auto tail = share_tail(numbered_lines(30000));
  EXPECT_TRUE(tail.starts_with("5001\n"));
  EXPECT_TRUE(tail.ends_with("30000\n"));
  EXPECT_EQ(share_tail(numbered_lines(25000)), numbered_lines(25000));

  // One enormous last line: nothing of it can be sent whole.
  std::string huge = "first\n" + std::string(share_byte_limit + 1, 'x');
  EXPECT_EQ(share_tail(huge), "");
  std::string long_front = std::string(share_byte_limit, 'y') + "\nlast\n";
  EXPECT_EQ(share_tail(long_front), "last\n");
}

class LogSharingService : public test::HomeTest {
 protected:
  test::FakePaste paste;
  ScopedEnv url{"CORVANE_LAUNCHER_PASTE_URL", paste.base()};
};

TEST_F(LogSharingService, UploadAndDelete) {
  auto shared = upload_log("line one\n--accessToken abc\n");
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(shared->url, paste.server().url("/" + shared->id));
  EXPECT_EQ(paste.logs().at(shared->id), "line one\n--accessToken <redacted>\n");
  auto body = nlohmann::ordered_json::parse(*paste.last_body());
  EXPECT_EQ(body.begin().key(), "content");
  EXPECT_EQ(body["source"], "Corvane launcher");

  EXPECT_FALSE(delete_shared_log(shared->id, "wrong"));
  ASSERT_TRUE(delete_shared_log(shared->id, shared->token));
  EXPECT_TRUE(paste.logs().empty());

  // An id from the command line stays one path segment.
  auto escaped = delete_shared_log("../../x", shared->token);
  ASSERT_FALSE(escaped);
  EXPECT_EQ(paste.server().requests("/x"), 0u);
  EXPECT_FALSE(delete_shared_log("log1", "a\r\nX-Other: 1"));
}

TEST_F(LogSharingService, RefusalsAndBadAnswers) {
  paste.refuse_next("{\"success\":false}");
  EXPECT_EQ(upload_log("x").error(), "mclo.gs didn't take the log: no reason given");
  paste.refuse_next("{\"success\":false,\"error\":\"too large\"}");
  EXPECT_EQ(upload_log("x").error(), "mclo.gs didn't take the log: too large");
  paste.refuse_next("<html>");
  EXPECT_TRUE(upload_log("x").error().starts_with("mclo.gs answered something unexpected: "));
  paste.refuse_next("{\"success\":true,\"id\":\"a\"}");
  EXPECT_EQ(upload_log("x").error(), "mclo.gs didn't take the log: no reason given");
}

TEST(LogSharing, BaseAddress) {
  {
    ScopedEnv unset("CORVANE_LAUNCHER_PASTE_URL", std::nullopt);
    EXPECT_EQ(paste_base_url(), "https://api.mclo.gs/1");
  }
  {
    ScopedEnv empty("CORVANE_LAUNCHER_PASTE_URL", "");
    EXPECT_EQ(paste_base_url(), "https://api.mclo.gs/1");
  }
  ScopedEnv set("CORVANE_LAUNCHER_PASTE_URL", "http://127.0.0.1:9/x/");
  EXPECT_EQ(paste_base_url(), "http://127.0.0.1:9/x/");
}

TEST_F(LogSharingService, NamesToHideComeFromAccountsFoldersAndTheSystem) {
  account::Accounts accounts;
  accounts.accounts.push_back({"0123456789abcdef0123456789abcdef", "Builder", std::nullopt, std::nullopt});
  accounts.accounts.push_back({"1123456789abcdef0123456789abcdef", "sam", std::nullopt, std::nullopt});
  ASSERT_TRUE(account::save_accounts(accounts));
  const fs::path folder = home.game_home() / "inst";
  test::write_file(folder / "corvane-player.txt", "  Crafter \n");
  ScopedEnv user("USER", "sam"), username("USERNAME", std::nullopt), home_var("HOME", "/home/alexandra");
  EXPECT_EQ(mask_user_names({folder, home.game_home() / "missing"}),
            (std::vector<std::string>{"alexandra", "Builder", "Crafter", "sam"}));
}

TEST(CrashDescription, TakesTheExceptionLineAboveTheTrace) {
  const std::string head = "---- Minecraft Crash Report ----\r\n// Oops.\r\n\r\n";
  EXPECT_EQ(crash_description(head +
                              "Description: Ticking entity\r\n\r\njava.lang.NullPointerException: boom\r\n"
                              "\tat a.b.C.d(C.java:1)\r\n"),
            "java.lang.NullPointerException: boom");
  EXPECT_EQ(crash_description(head + "java.lang.Error\n\tat a.b\n"), std::nullopt);
}

}  // namespace
}  // namespace corvane::game_log
