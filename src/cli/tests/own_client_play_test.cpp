// `play` of a Corvane instance from the terminal, up to the start of the client.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class OwnClientPlay : public test::HomeTest {
 protected:
  test::RunResult run(const std::vector<std::string>& args,
                      std::map<std::string, std::optional<std::string>> extra = {}) const {
    auto env = home.environment();
    env["CORVANE_NO_KEYCHAIN"] = "";
    for (auto& [name, value] : extra) env[name] = value;
    return test::run_launcher(args, {.env = env});
  }
  fs::path version(const std::string& tag) const { return home.launcher_home() / "versions" / tag; }
  // The Corvane instance plays `tag`, a developer build whose client is the shell script given.
  void developer_build(const std::string& tag, const std::string& client) const {
    write_file(version(tag) / ".installed", "");
    write_file(version(tag) / "developer.json", R"({"revision":"0123456789abcdef0123456789abcdef01234567"})");
    write_file(version(tag) / "corvane-client", "#!/bin/sh\n" + client + "\n");
    ::chmod((version(tag) / "corvane-client").c_str(), 0755);
    write_file(home.launcher_home() / "instances.json",
               R"({"instances": {"corvane": {"version": ")" + tag + R"("}}})");
  }
};

TEST_F(OwnClientPlay, RefusalsBeforeTheClientStarts) {
  const std::string hint = "Sign in with `corvane-launcher account sign-in`.";
  auto r = run({"play", "--account", "Nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: No signed-in account Nobody. See `corvane-launcher account`.\n");

  r = run({"play", "--version", "v2026.9.9"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: v2026.9.9 is not installed.\n");

  developer_build("developer-aaa", R"(echo '{"options":[{"name":"--developer-single-player"}]}')");
  r = run({"play"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Corvane: Play: reading the sign-in\xE2\x80\xA6\n"
                   "error: No Microsoft account is signed in. Sign in with a Microsoft account to play. " +
                       hint + "\n");
}

TEST_F(OwnClientPlay, OfflineDeveloperPlayAsksTheClientFirst) {
  const std::map<std::string, std::optional<std::string>> offline{{"CORVANE_LAUNCHER_DEVELOPER_OFFLINE", "1"}};
  developer_build("developer-aaa", R"(echo '{"options":[]}')");
  auto r = run({"play"}, offline);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("error: This game cannot enforce offline developer single-player."), std::string::npos) << r.err;

  // A client that enforces it gets as far as the preparation of its resources.
  developer_build("developer-aaa", R"(echo '{"options":[{"name":"--developer-single-player"}]}')");
  r = run({"play"}, offline);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("error: developer-aaa is not prepared yet."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace corvane
