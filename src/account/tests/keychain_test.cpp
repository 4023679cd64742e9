#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "account/keychain.hpp"

namespace corvane::account {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Credentials in memory; a write or delete of a chosen user name fails.
class FakeCredentials final : public CredentialStore {
 public:
  std::map<std::string, std::string> entries;
  std::set<std::string> failing_writes, failing_deletes, failing_reads;

  std::expected<std::optional<std::string>, std::string> read_entry(std::string_view user) override {
    if (failing_reads.contains(std::string(user))) return std::unexpected("read " + std::string(user) + " failed");
    auto it = entries.find(std::string(user));
    if (it == entries.end()) return std::optional<std::string>{};
    return it->second;
  }
  std::expected<void, std::string> write_entry(std::string_view user, std::string_view text) override {
    // A write fails once: the roll-back that follows writes again.
    if (failing_writes.erase(std::string(user))) return std::unexpected("write " + std::string(user) + " failed");
    entries[std::string(user)] = std::string(text);
    return {};
  }
  std::expected<bool, std::string> delete_entry(std::string_view user) override {
    if (failing_deletes.contains(std::string(user))) return std::unexpected("delete " + std::string(user) + " failed");
    return entries.erase(std::string(user)) > 0;
  }
  std::vector<std::string> users() const {
    std::vector<std::string> out;
    for (const auto& [user, text] : entries) out.push_back(user);
    return out;
  }
};

struct Sliced : ::testing::Test {
  std::shared_ptr<FakeCredentials> credentials = std::make_shared<FakeCredentials>();
  SystemKeychain store{credentials};
};

TEST(SliceValue, CutsAtCharacterBoundariesNotBeyondOneThousandBytes) {
  auto sizes = [](std::string_view value) {
    std::vector<std::size_t> out;
    for (auto piece : slice_value(value)) out.push_back(piece.size());
    return out;
  };
  EXPECT_THAT(sizes(""), ElementsAre(0u));
  EXPECT_THAT(sizes(std::string(1000, 'a')), ElementsAre(1000u));
  EXPECT_THAT(sizes(std::string(1001, 'a')), ElementsAre(1000u, 1u));
  EXPECT_THAT(sizes(std::string(2500, 'a')), ElementsAre(1000u, 1000u, 500u));
  // "é" (two bytes) at bytes 999-1000 would straddle the cut: it opens the second piece.
  EXPECT_THAT(sizes(std::string(999, 'a') + "é" + std::string(10, 'b')), ElementsAre(999u, 12u));
  // "€" (three bytes) ending exactly at byte 1000 stays in the first piece.
  EXPECT_THAT(sizes(std::string(997, 'a') + "€" + "b"), ElementsAre(1000u, 1u));
}

TEST_F(Sliced, LongValuesSpanSeveralCredentialsAndShorterOnesRemoveTheRest) {
  const std::string long_value = std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c');
  ASSERT_TRUE(store.set("K", long_value));
  EXPECT_THAT(credentials->users(), ElementsAre("K", "K.1", "K.2"));
  EXPECT_EQ(credentials->entries["K.2"], std::string(500, 'c'));
  EXPECT_EQ(store.get("K").value(), long_value);

  ASSERT_TRUE(store.set("K", std::string(900, 'd')));
  EXPECT_THAT(credentials->users(), ElementsAre("K"));
  EXPECT_EQ(store.get("K").value(), std::string(900, 'd'));

  ASSERT_TRUE(store.remove("K"));
  EXPECT_THAT(credentials->users(), IsEmpty());
  EXPECT_EQ(store.get("K").value(), std::nullopt);
  EXPECT_TRUE(store.remove("K"));
}

TEST_F(Sliced, APieceWithoutPieceZeroIsNoValue) {
  credentials->entries["K.1"] = "orphan";
  EXPECT_EQ(store.get("K").value(), std::nullopt);
  ASSERT_TRUE(store.remove("K"));
  EXPECT_THAT(credentials->users(), ElementsAre("K.1"));
}

TEST_F(Sliced, AFailedLaterReadFailsTheWholeRead) {
  ASSERT_TRUE(store.set("K", std::string(1500, 'a')));
  credentials->failing_reads.insert("K.1");
  EXPECT_EQ(store.get("K").error(), "read K.1 failed");
}

TEST_F(Sliced, AFailedWritePutsThePreviousValueBack) {
  const std::string previous = std::string(1000, 'p') + "q";
  struct Case {
    const char* label;
    std::string failing_write, failing_delete;
    std::string error;
  } cases[] = {
      {"second piece", "K.1", "", "write K.1 failed"},
      {"third piece", "K.2", "", "write K.2 failed"},
      {"left-over piece", "", "K.3", "delete K.3 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    credentials->entries.clear();
    credentials->failing_writes.clear();
    credentials->failing_deletes.clear();
    ASSERT_TRUE(store.set("K", previous));
    credentials->entries["K.3"] = "stale";  // left by some older, longer value
    if (!c.failing_write.empty()) credentials->failing_writes.insert(c.failing_write);
    if (!c.failing_delete.empty()) credentials->failing_deletes.insert(c.failing_delete);
    EXPECT_EQ(store.set("K", std::string(2500, 'n')).error(), c.error);
    credentials->failing_deletes.clear();
    credentials->entries.erase("K.3");
    EXPECT_EQ(store.get("K").value(), previous);
    EXPECT_THAT(credentials->users(), ElementsAre("K", "K.1"));
  }
}

TEST_F(Sliced, AFailedFirstPieceChangesNothing) {
  ASSERT_TRUE(store.set("K", std::string(1500, 'p')));
  credentials->failing_writes.insert("K");
  EXPECT_EQ(store.set("K", "new").error(), "write K failed");
  EXPECT_EQ(store.get("K").value(), std::string(1500, 'p'));
}

// A store whose operations wait until the test lets them go.
class StuckStore final : public KeychainStore {
 public:
  void release() {
    {
      std::lock_guard guard(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  void wait_until_finished() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ > 0; });
  }
  KeychainValue get(std::string_view) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
    ++finished_;
    changed_.notify_all();
    return std::optional<std::string>("late");
  }
  KeychainDone set(std::string_view, std::string_view) override { return {}; }
  KeychainDone remove(std::string_view) override { return {}; }
  bool keeps_after_exit() const override { return true; }
  std::optional<std::filesystem::path> lock_file() const override { return std::nullopt; }
  OperationLock& operation_lock() override { return lock_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int finished_ = 0;
  OperationLock lock_;
};

TEST(TimedKeychain, GivesUpOnAStuckStoreAndRefusesUntilItReturns) {
  auto stuck = std::make_shared<StuckStore>();
  // A zero time-out gives up as soon as the worker has not answered at once.
  TimedKeychain timed(stuck, std::chrono::seconds(0));
  const std::string sentence =
      "Your system keyring didn't answer within 1 seconds. Make sure it is running and unlocked, then restart the "
      "launcher.";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(timed.get("K").error(), sentence);
  EXPECT_EQ(timed.abandoned(), 1u);
  EXPECT_EQ(timed.set("K", "v").error(), sentence);  // refused without asking the store
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Corvane: " + sentence + "\nCorvane: " + sentence + "\n");

  stuck->release();
  stuck->wait_until_finished();
  // The worker gives its count back after it has stored nothing.
  while (timed.abandoned() > 0) std::this_thread::yield();
  timed.set_timeout(TimedKeychain::default_timeout);
  EXPECT_EQ(timed.get("K").value(), "late");
}

TEST(TimedKeychain, PassesResultsAndAnswersForTheWrappedStore) {
  auto memory = std::make_shared<MemoryKeychain>();
  TimedKeychain timed(memory);
  ASSERT_TRUE(timed.set("K", "v"));
  EXPECT_EQ(timed.get("K").value(), "v");
  ASSERT_TRUE(timed.remove("K"));
  EXPECT_EQ(memory->get("K").value(), std::nullopt);
  EXPECT_FALSE(timed.keeps_after_exit());
  EXPECT_EQ(&timed.operation_lock(), &memory->operation_lock());
}

TEST(Keychain, TimeOutSentenceCountsAtLeastOneSecond) {
  EXPECT_EQ(keychain_timeout_text(std::chrono::seconds(20)),
            "Your system keyring didn't answer within 20 seconds. Make sure it is running and unlocked, then restart "
            "the launcher.");
  EXPECT_THAT(keychain_timeout_text(std::chrono::milliseconds(300)), ::testing::HasSubstr("within 1 seconds"));
}

TEST(Keychain, SwitchedOffByAnEmptyVariableTheStoreIsMemoryWithAWarning) {
  // This program runs with CORVANE_NO_KEYCHAIN present and empty (see child.cpp).
  EXPECT_EQ(open_system_keychain().error(), "CORVANE_NO_KEYCHAIN is set.");
  EXPECT_FALSE(keychain().keeps_after_exit());
  EXPECT_EQ(keychain_warning(),
            "No keychain available: you are signed in until the launcher closes, then you will have to sign in "
            "again. The keychain said: CORVANE_NO_KEYCHAIN is set.");
}

}  // namespace
}  // namespace corvane::account
