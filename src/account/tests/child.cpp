#include "child.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

namespace corvane::account::test_child {

namespace {

// Outside a child, nothing in this program may reach the desktop's keyring: the
// process-wide store is the memory one (with the variable present but empty).
const bool keychain_off = [] {
  if (!std::getenv("CORVANE_TEST_ACCOUNT_CHILD")) ::setenv("CORVANE_NO_KEYCHAIN", "", 1);
  return true;
}();

}  // namespace

std::optional<std::string> mode() {
  if (const char* value = std::getenv("CORVANE_TEST_ACCOUNT_CHILD")) return std::string(value);
  return std::nullopt;
}

std::filesystem::path self() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string current_case() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

test::RunResult run_case(const std::string& role, const std::string& test_case,
                         std::map<std::string, std::optional<std::string>> env) {
  (void)keychain_off;
  env["CORVANE_TEST_ACCOUNT_CHILD"] = role;
  test::RunOptions options;
  options.env = std::move(env);
  return test::run_program(self(), {"--gtest_filter=" + test_case}, options);
}

test::RunResult run_case_in_keyring(const std::string& test_case, const std::filesystem::path& home) {
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  test::RunOptions options;
  options.env = {{"CORVANE_TEST_ACCOUNT_CHILD", "keyring"},
                 {"CORVANE_NO_KEYCHAIN", std::nullopt},
                 {"HOME", home.string()},
                 {"XDG_DATA_HOME", (home / "data").string()},
                 {"XDG_RUNTIME_DIR", (home / "run").string()},
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
  // A line end alone on standard input unlocks (and first creates) the login keyring with
  // an empty password; without any input the daemon would ask through a prompter.
  const std::string script =
      "echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97; "
      "exec \"$0\" --gtest_filter=\"$1\"";
  return test::run_program("/usr/bin/dbus-run-session", {"--", "/bin/sh", "-c", script, self().string(), test_case},
                           options);
}

void expect_child_passed(const test::RunResult& result) {
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("[  PASSED  ] 1 test.")) << result.out << result.err;
}

}  // namespace corvane::account::test_child
