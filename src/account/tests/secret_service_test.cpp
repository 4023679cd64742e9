#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "account/account.hpp"
#include "child.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::account {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The user names of the launcher's items in the keyring, as secret-tool lists them.
std::vector<std::string> keyring_users() {
  auto listed = test::run_program("/usr/bin/secret-tool", {"search", "--all", "service", std::string(keychain_service)});
  std::vector<std::string> users;
  // secret-tool prints the attributes on standard error.
  std::istringstream lines(listed.err);
  constexpr std::string_view prefix = "attribute.user = ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) users.push_back(line.substr(prefix.size()));
  std::sort(users.begin(), users.end());
  return users;
}

TEST(RealKeyring, ValuesAreSlicedIntoItemsAndShorterValuesLeaveOne) {
  if (test_child::mode() != "keyring") {
    test::TempDir home;
    test_child::expect_child_passed(test_child::run_case_in_keyring(test_child::current_case(), home.path()));
    return;
  }
  auto store = open_system_keychain();
  ASSERT_TRUE(store) << store.error();
  KeychainStore& keys = **store;
  EXPECT_TRUE(keys.keeps_after_exit());

  const std::string long_value = std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c');
  ASSERT_TRUE(keys.set("K", long_value));
  EXPECT_THAT(keyring_users(), ElementsAre("K", "K.1", "K.2"));
  EXPECT_EQ(keys.get("K").value(), long_value);

  ASSERT_TRUE(keys.set("K", std::string(900, 'd')));
  EXPECT_THAT(keyring_users(), ElementsAre("K"));
  EXPECT_EQ(keys.get("K").value(), std::string(900, 'd'));
  // Other tools see the same item.
  EXPECT_EQ(test::run_program("/usr/bin/secret-tool", {"lookup", "service", std::string(keychain_service), "user", "K"}).out,
            std::string(900, 'd'));

  ASSERT_TRUE(keys.remove("K"));
  EXPECT_THAT(keyring_users(), IsEmpty());
  EXPECT_EQ(keys.get("K").value(), std::nullopt);
  EXPECT_TRUE(keys.remove("K"));

  // A secret that another tool stored as bytes that are not text.
  test::RunOptions bytes;
  bytes.stdin_data = "\xff\xfe";
  ASSERT_EQ(test::run_program("/usr/bin/secret-tool",
                              {"store", "--label=x", "service", std::string(keychain_service), "user", "B"}, bytes)
                .exit_code,
            0);
  EXPECT_EQ(keys.get("B").error(), "Data is not UTF-8 encoded");
}

TEST(RealKeyring, ASignedInAccountKeepsItsTokensInTheKeyringOnly) {
  if (test_child::mode() != "keyring") {
    test::TempDir home;
    test_child::expect_child_passed(test_child::run_case_in_keyring(test_child::current_case(), home.path()));
    return;
  }
  test::TempHome home;
  EXPECT_EQ(keychain_warning(), std::nullopt);
  const Account account{"0123456789abcdef0123456789abcdef", "Steve", std::nullopt, std::nullopt};
  const Secrets secrets{"REFRESH-" + std::string(1500, 'r'), false, "GAME-TOKEN", 4'000'000'000, "2535"};
  Accounts accounts;
  ASSERT_TRUE(store_account_locked(accounts, keychain(), account, secrets));
  ASSERT_TRUE(save_accounts(accounts));

  EXPECT_EQ(session::read_saved_sign_in(keychain(), account.uuid).kind, SignInKind::Ready);
  EXPECT_EQ(read_secrets(keychain(), account.uuid), secrets);
  EXPECT_THAT(keyring_users(), ElementsAre(account.uuid, account.uuid + ".1"));
  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    if (!entry.is_regular_file()) continue;
    const auto text = test::read_file(entry.path());
    EXPECT_THAT(text, ::testing::Not(HasSubstr("REFRESH-"))) << entry.path();
    EXPECT_THAT(text, ::testing::Not(HasSubstr("GAME-TOKEN"))) << entry.path();
  }

  ASSERT_TRUE(remove_account(accounts, keychain(), account.uuid));
  EXPECT_THAT(keyring_users(), IsEmpty());
}

TEST(NoSecretService, TheStoreFallsBackToMemoryAndSaysWhy) {
  if (test_child::mode() != "no-service") {
    test_child::expect_child_passed(test_child::run_case(
        "no-service", test_child::current_case(),
        {{"CORVANE_NO_KEYCHAIN", std::nullopt},
         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus"},
         {"DISPLAY", std::nullopt}}));
    return;
  }
  auto system = open_system_keychain();
  ASSERT_FALSE(system);
  EXPECT_THAT(system.error(), StartsWith("Couldn't access platform secure storage: "));
  EXPECT_FALSE(keychain().keeps_after_exit());
  EXPECT_EQ(keychain_warning(),
            "No keychain available: you are signed in until the launcher closes, then you will have to sign in "
            "again. The keychain said: " +
                system.error());
  // Sign-ins still work for the life of the process.
  test::TempHome home;
  Accounts accounts;
  ASSERT_TRUE(store_account_locked(accounts, keychain(), Account{"u1", "A", {}, {}}, Secrets{"r", false, "m", 1, {}}));
  EXPECT_EQ(read_secrets(keychain(), "u1")->refresh_token, "r");
  EXPECT_TRUE(fs::exists(home.launcher_home() / "account-session.lock"));
}

}  // namespace
}  // namespace corvane::account
