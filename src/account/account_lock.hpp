#pragma once

// The account lock: the keychain store's in-process operation lock, then an exclusive lock
// on its lock file. Every operation that reads and then changes an account's secrets or
// accounts.json holds it.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "account/keychain.hpp"
#include "corvane/base/clock.hpp"

namespace corvane::account {

// Holds the account lock until destroyed, on the thread that took it. A nested guard (the
// thread already held the lock) releases nothing.
class AccountLock {
 public:
  AccountLock(AccountLock&& other) noexcept;
  AccountLock& operator=(AccountLock&&) = delete;
  AccountLock(const AccountLock&) = delete;
  AccountLock& operator=(const AccountLock&) = delete;
  ~AccountLock();

 private:
  friend class AccountLockAccess;
  AccountLock(OperationLock* lock, int fd, std::string file, int exceptions);
  OperationLock* lock_;
  int fd_;            // the lock file with its exclusive lock, or -1
  std::string file_;  // the lock file this guard counts as held by its thread, or empty
  int exceptions_;  // uncaught exceptions when taken: more at release poisons the lock
};

namespace session {

// The time given to wait for the lock; none waits as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::duration>;

std::expected<AccountLock, std::string> run_account_operation(KeychainStore& store, Deadline deadline = std::nullopt,
                                                              Clock* clock = nullptr);

// One try at the in-process lock: the guard, none when busy, or the poisoned sentence.
std::expected<std::optional<AccountLock>, std::string> try_take_operation_lock(KeychainStore& store);

}  // namespace session
}  // namespace corvane::account
