#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "account/account.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/platform/file_lock.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::account {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A memory store with a lock file whose operations can be made to fail.
class TestStore final : public KeychainStore {
 public:
  explicit TestStore(std::optional<fs::path> lock_file = std::nullopt) : lock_file_(std::move(lock_file)) {}
  bool fail_get = false, fail_set = false, fail_remove = false;
  MemoryKeychain memory;

  KeychainValue get(std::string_view key) override {
    if (fail_get) return std::unexpected(std::string("The keyring is locked."));
    return memory.get(key);
  }
  KeychainDone set(std::string_view key, std::string_view value) override {
    if (fail_set) return std::unexpected(std::string("Platform secure storage failure: full"));
    return memory.set(key, value);
  }
  KeychainDone remove(std::string_view key) override {
    if (fail_remove) return std::unexpected(std::string("Platform secure storage failure: busy"));
    return memory.remove(key);
  }
  bool keeps_after_exit() const override { return true; }
  std::optional<fs::path> lock_file() const override { return lock_file_; }
  OperationLock& operation_lock() override { return lock_; }

 private:
  std::optional<fs::path> lock_file_;
  OperationLock lock_;
};

Account sample(std::string uuid, std::string name) { return Account{std::move(uuid), std::move(name), {}, {}}; }
Secrets secrets_until(std::uint64_t expires) { return Secrets{"refresh-secret", false, "game-secret", expires, "x1"}; }

// ---- The lock

TEST(AccountLock, ABusyLockFileGivesTheBusySentenceAtTheDeadline) {
  test::TempDir dir;
  TestStore store(dir.path() / "locks" / "account-session.lock");
  {
    auto first = session::run_account_operation(store);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(fs::exists(dir.path() / "locks" / "account-session.lock"));
  }
  // Another process holds the file (a second open file is another holder to flock).
  auto other = platform::FileLock::acquire(dir.path() / "locks" / "account-session.lock", platform::FileLock::Mode::exclusive);
  ASSERT_TRUE(other);
  ManualClock clock;
  auto status = session::saved_sign_in_status(store, "u1", 3s, {}, &clock);
  EXPECT_EQ(status.kind, SignInKind::Failed);
  EXPECT_EQ(status.message, "Another account operation is running. Try again in a moment.");
  EXPECT_FALSE(status.has_saved_sign_in);
  // It polled in steps of 50 ms up to the deadline and no further.
  const auto sleeps = clock.sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), 50ms);
  EXPECT_EQ(sleeps.size(), 60u);

  // The operation lock was given back: a later operation gets both once the file is free.
  other->release();
  EXPECT_TRUE(session::run_account_operation(store, 1s, &clock));
}

TEST(AccountLock, ABusyOperationLockWaitsOnlyUntilTheDeadline) {
  TestStore store;
  auto held = session::run_account_operation(store);
  ASSERT_TRUE(held);
  std::optional<std::string> from_other_thread;
  std::optional<std::string> busy_try;
  std::thread([&] {
    ManualClock clock;
    auto taken = session::run_account_operation(store, 200ms, &clock);
    from_other_thread = taken ? "taken" : taken.error();
    auto tried = session::try_take_operation_lock(store);
    busy_try = tried && !*tried ? "busy" : "other";
  }).join();
  EXPECT_EQ(from_other_thread, "Another account operation is running. Try again in a moment.");
  EXPECT_EQ(busy_try, "busy");
}

TEST(AccountLock, TwoStoresNamingOneFileDoNotWaitForTheSameThread) {
  test::TempDir dir;
  TestStore first(dir.path() / "account-session.lock"), second(dir.path() / "." / "account-session.lock");
  auto outer = session::run_account_operation(first);
  ASSERT_TRUE(outer);
  {
    auto inner = session::run_account_operation(second);
    EXPECT_TRUE(inner) << inner.error();
  }
  // Another thread still finds the file held.
  std::optional<std::string> other;
  std::thread([&] {
    ManualClock clock;
    auto taken = session::run_account_operation(second, 1s, &clock);
    other = taken ? "taken" : taken.error();
  }).join();
  EXPECT_EQ(other, "Another account operation is running. Try again in a moment.");
}

TEST(AccountLock, AnOperationEndedByAnExceptionPoisonsTheLock) {
  TestStore store;
  try {
    auto lock = session::run_account_operation(store);
    ASSERT_TRUE(lock);
    throw std::runtime_error("broke half-way");
  } catch (const std::runtime_error&) {
  }
  const std::string sentence = "Account operation failed. Restart the launcher.";
  EXPECT_EQ(session::run_account_operation(store).error(), sentence);
  EXPECT_EQ(session::run_account_operation(store, 1s).error(), sentence);
  EXPECT_EQ(session::try_take_operation_lock(store).error(), sentence);
  // And the lock itself is free: poisoning is not a deadlock.
  EXPECT_EQ(store.operation_lock().try_lock(), OperationLock::Taken::poisoned);
}

TEST(AccountLock, LockFileThatCannotBeMadeIsReported) {
  test::TempDir dir;
  test::write_file(dir.path() / "file", "x");
  TestStore below_a_file(dir.path() / "file" / "account-session.lock");
  EXPECT_EQ(session::run_account_operation(below_a_file).error(), "Could not create the account lock.");
  fs::create_directories(dir.path() / "folder" / "account-session.lock");
  TestStore folder(dir.path() / "folder" / "account-session.lock");
  EXPECT_EQ(session::run_account_operation(folder).error(), "Could not open the account lock.");
  // Neither kept the operation lock.
  EXPECT_EQ(below_a_file.operation_lock().try_lock(), OperationLock::Taken::taken);
}

// ---- Operations

TEST(AccountOperations, StoringKeepsSecretsFirstThenReplacesInPlaceAndSelects) {
  TestStore store;
  Accounts accounts{{sample("u1", "A"), sample("u2", "B")}, "u2", {}};
  ASSERT_TRUE(store_account_locked(accounts, store, sample("u1", "A2"), secrets_until(5)));
  EXPECT_EQ(accounts.accounts, (std::vector{sample("u1", "A2"), sample("u2", "B")}));
  EXPECT_EQ(accounts.selected, "u1");
  EXPECT_EQ(parse_secrets(*store.get("u1").value()).value(), secrets_until(5));

  ASSERT_TRUE(store_account(accounts, store, sample("u3", "C"), secrets_until(6)));
  EXPECT_EQ(accounts.accounts.back(), sample("u3", "C"));
  EXPECT_EQ(accounts.selected, "u3");

  store.fail_set = true;
  const Accounts before = accounts;
  EXPECT_EQ(store_account(accounts, store, sample("u4", "D"), secrets_until(7)).error(),
            "Platform secure storage failure: full");
  EXPECT_EQ(accounts, before);
}

TEST(AccountOperations, RemovingDeletesSecretsThenTheEntryAndSelection) {
  TestStore store;
  Accounts accounts;
  ASSERT_TRUE(store_account(accounts, store, sample("u1", "A"), secrets_until(5)));
  ASSERT_TRUE(store_account(accounts, store, sample("u2", "B"), secrets_until(5)));

  store.fail_remove = true;
  const Accounts before = accounts;
  EXPECT_EQ(remove_account(accounts, store, "u2").error(), "Platform secure storage failure: busy");
  EXPECT_EQ(accounts, before);

  store.fail_remove = false;
  ASSERT_TRUE(remove_account(accounts, store, "u2"));
  EXPECT_EQ(accounts.accounts, std::vector{sample("u1", "A")});
  EXPECT_EQ(accounts.selected, std::nullopt);
  EXPECT_EQ(store.get("u2").value(), std::nullopt);
  ASSERT_TRUE(remove_account(accounts, store, "u1"));
  EXPECT_TRUE(accounts.accounts.empty());
}

TEST(SignInStatus, FollowsTheSavedSecrets) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
  auto with = [](Secrets s) { return std::optional(std::move(s)); };
  Secrets required = secrets_until(9'999'999);
  required.sign_in_required = true;
  struct Case {
    const char* label;
    std::optional<Secrets> secrets;
    SignInStatus expected;
  } cases[] = {
      {"none", std::nullopt, {false, 0, "Sign in again in your browser.", SignInKind::SignInAgain}},
      {"sign-in required", with(required), {true, 9'999'999, "Sign in again in your browser.", SignInKind::SignInAgain}},
      {"more than an hour", with(secrets_until(1'003'601)), {true, 1'003'601, "Ready for online play", SignInKind::Ready}},
      {"exactly an hour", with(secrets_until(1'003'600)), {true, 1'003'600, "Needs refresh", SignInKind::NeedsRefresh}},
      {"expired", with(secrets_until(0)), {true, 0, "Needs refresh", SignInKind::NeedsRefresh}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sign_in_status(c.secrets, now), c.expected);
  }
  // A clock before 1970 counts as 1970.
  EXPECT_EQ(sign_in_status(secrets_until(3601), std::chrono::system_clock::time_point(-std::chrono::hours(5))).kind,
            SignInKind::Ready);
}

TEST(SignInStatus, SavedSignInReadsUnderTheLockAndNamesWhatWentWrong) {
  TestStore store;
  ASSERT_TRUE(store.set("good", secrets_json(secrets_until(std::numeric_limits<std::uint64_t>::max()))));
  ASSERT_TRUE(store.set("bad", "{\"refresh_token\":\"refresh-secret\"}"));
  std::vector<unsigned> steps;
  auto status = session::saved_sign_in_status_reporting(store, "good", [&](unsigned step) { steps.push_back(step); });
  EXPECT_EQ(status.kind, SignInKind::Ready);
  EXPECT_EQ(steps, (std::vector<unsigned>{0, 1}));

  status = session::read_saved_sign_in(store, "bad");
  EXPECT_EQ(status, (SignInStatus{false, 0, "Could not read the saved sign-in. Sign in again.", SignInKind::SignInAgain}));
  status = session::read_saved_sign_in(store, "nobody");
  EXPECT_EQ(status, (SignInStatus{false, 0, "Sign in again in your browser.", SignInKind::SignInAgain}));
  store.fail_get = true;
  status = session::read_saved_sign_in(store, "good");
  EXPECT_EQ(status, (SignInStatus{false, 0, "Could not read the keychain. Unlock it and retry.", SignInKind::Failed}));
  EXPECT_FALSE(read_secrets(store, "good"));
}

}  // namespace
}  // namespace corvane::account
