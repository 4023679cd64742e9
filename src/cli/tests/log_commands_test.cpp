// `share-log` and `unshare-log` run as the program itself against the fake paste service.

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_paste.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

class LogCommands : public test::HomeTest {
 protected:
  test::FakePaste paste;

  test::RunResult run(const std::vector<std::string>& args) {
    test::RunOptions o;
    o.env = home.environment();
    o.env["CORVANE_LAUNCHER_PASTE_URL"] = paste.base();
    o.env["HOME"] = "/home/quinn";
    o.env["USER"] = "quinn";
    o.env["USERNAME"] = std::nullopt;
    return test::run_launcher(args, o);
  }

  fs::path latest_log() const { return home.game_home() / "logs" / "latest.log"; }
};

TEST_F(LogCommands, ShareLogUploadsAMaskedLogAndUnshareDeletesIt) {
  test::write_file(home.game_home() / "corvane-player.txt", "Crafter\n");
  test::write_file(latest_log(),
                   "[12:00] Loading from /home/quinn/.local/share/corvane\n"
                   "[12:00] Session ID is token:eyJabc.eyJdef.sig:0123abcd\n"
                   "[12:01] <Crafter> hello from quinn\n"
                   "[12:01] args: --accessToken s3cr3t --username Crafter\n"
                   "[12:02] auth eyJhbGciOi.eyJzdWIi.c2ln\n");
  auto shared = run({"share-log"});
  ASSERT_EQ(shared.exit_code, 0) << shared.err;
  auto logs = paste.logs();
  ASSERT_EQ(logs.size(), 1u);
  const auto& [id, content] = *logs.begin();
  EXPECT_EQ(content,
            "[12:00] Loading from ~/.local/share/corvane\n"
            "[12:00] Session ID is <redacted>\n"
            "[12:01] <<player>> hello from <player>\n"
            "[12:01] args: --accessToken <redacted> --username <player>\n"
            "[12:02] auth <redacted>\n");
  const std::string token = paste.token_of(id);
  EXPECT_EQ(shared.out,
            paste.server().url("/" + id) + "\nDelete it: corvane-launcher unshare-log " + id + ":" + token + "\n");

  auto json = run({"--json", "share-log"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  auto object = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(object.begin().key(), "url");
  EXPECT_EQ(object.size(), 2u);

  auto deleted = run({"unshare-log", id + ":" + token});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "Deleted the shared log " + id + ".\n");
  EXPECT_EQ(paste.logs().count(id), 0u);
}

TEST_F(LogCommands, AHugeLogIsReadFromNearItsEnd) {
  // 2 GiB, sparse but for its last lines.
  test::write_file(latest_log(), "");
  fs::resize_file(latest_log(), 2ull << 30);
  {
    std::FILE* f = std::fopen(latest_log().c_str(), "ab");
    ASSERT_TRUE(f);
    std::fputs("\nlast but one from quinn\nlast\n", f);
    std::fclose(f);
  }
  auto shared = run({"share-log"});
  ASSERT_EQ(shared.exit_code, 0) << shared.err;
  ASSERT_EQ(paste.logs().size(), 1u);
  EXPECT_EQ(paste.logs().begin()->second, "last but one from <player>\nlast\n");
}

TEST_F(LogCommands, Failures) {
  auto missing = run({"share-log"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: " + latest_log().string() + ": No such file or directory (os error 2)\n");
  EXPECT_EQ(paste.server().requests("/1/log"), 0u);

  auto unknown = run({"share-log", "--instance", "Nowhere"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("Nowhere"), std::string::npos);

  test::write_file(latest_log(), "x\n");
  paste.refuse_next("{\"success\":false,\"error\":\"closed\"}");
  auto refused = run({"share-log"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: mclo.gs didn't take the log: closed\n");

  auto no_colon = run({"unshare-log", "abc"});
  EXPECT_EQ(no_colon.exit_code, 1);
  EXPECT_EQ(no_colon.err, "error: Give the \"<id>:<token>\" share-log printed.\n");
  EXPECT_EQ(paste.server().total_requests(), 1u);

  // The token is everything after the first colon; the service refuses the wrong one.
  auto wrong = run({"unshare-log", "log9:a:b"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(paste.server().recorded("/1/log/log9").at(0).header("Authorization"), "Bearer a:b");
}

}  // namespace
}  // namespace corvane::cli
