#pragma once

// The secret store of the account code: a small key-value interface over the system keychain
// (the Secret Service), a time-out wrapper so a hung keyring cannot freeze a caller, and an
// in-memory store for when there is no keychain.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::account {

// The in-process lock that serialises account operations. A holder that leaves through an
// exception poisons it, as the lock of an operation that broke half-way should never be
// taken again silently. The thread that holds it may take it again (nested account
// operations, e.g. a save inside a locked read-change-write); only the outermost release
// frees it.
class OperationLock {
 public:
  enum class Taken { taken, busy, poisoned };

  // Waits for the lock. False when it is poisoned (the lock is then not held).
  bool lock();
  Taken try_lock();
  void unlock();
  // True when this thread holds it (the next lock() only nests).
  bool held_here() const;
  // Marks the lock poisoned (a holder that ends by an exception).
  void poison() { poisoned_ = true; }
  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched only by the owner
  std::atomic<bool> poisoned_{false};
};

using KeychainValue = std::expected<std::optional<std::string>, std::string>;
using KeychainDone = std::expected<void, std::string>;

class KeychainStore {
 public:
  virtual ~KeychainStore() = default;
  // The value, none when the key has none, or an error sentence.
  virtual KeychainValue get(std::string_view key) = 0;
  virtual KeychainDone set(std::string_view key, std::string_view value) = 0;
  // Deletes the key's value; a key without one succeeds.
  virtual KeychainDone remove(std::string_view key) = 0;
  // True when values outlive the process.
  virtual bool keeps_after_exit() const = 0;
  // The file whose exclusive lock serialises account operations between processes.
  virtual std::optional<std::filesystem::path> lock_file() const = 0;
  virtual OperationLock& operation_lock() = 0;
};

// The account lock file of the current launcher home ("account-session.lock").
std::filesystem::path account_lock_file();

// Values in process memory only.
class MemoryKeychain final : public KeychainStore {
 public:
  // `lock_file` names the account lock file when one is wanted (the process-wide fallback
  // store, so accounts.json writes stay serialised between processes); none by default.
  explicit MemoryKeychain(std::function<std::optional<std::filesystem::path>()> lock_file = {});
  KeychainValue get(std::string_view key) override;
  KeychainDone set(std::string_view key, std::string_view value) override;
  KeychainDone remove(std::string_view key) override;
  bool keeps_after_exit() const override { return false; }
  std::optional<std::filesystem::path> lock_file() const override;
  OperationLock& operation_lock() override { return lock_; }

 private:
  std::function<std::optional<std::filesystem::path>()> lock_file_;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  OperationLock lock_;
};

// Single-credential operations of the system store; a credential is addressed by the
// launcher's service name and a user name.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The credential's text, none when there is none.
  virtual std::expected<std::optional<std::string>, std::string> read_entry(std::string_view user) = 0;
  // Creates or replaces the credential.
  virtual std::expected<void, std::string> write_entry(std::string_view user, std::string_view text) = 0;
  // True when a credential was deleted, false when there was none.
  virtual std::expected<bool, std::string> delete_entry(std::string_view user) = 0;
};

// The service attribute of the launcher's Secret Service items.
inline constexpr std::string_view keychain_service = "dev.corvane.launcher";

// The Secret Service (libsecret), items with the attributes `service` and `user`.
std::shared_ptr<CredentialStore> secret_service_credentials();

// A piece holds at most this many bytes of a value.
inline constexpr std::size_t slice_bytes = 1000;
// The pieces of a value, cut at UTF-8 character boundaries; the empty value is one empty piece.
std::vector<std::string_view> slice_value(std::string_view value);
// The user name of piece n of key K: K, K.1, K.2, ...
std::string slice_user(std::string_view key, std::size_t n);

// Values split into pieces of at most 1000 bytes, one credential each; a failed write
// puts the previous value back.
class SystemKeychain final : public KeychainStore {
 public:
  explicit SystemKeychain(std::shared_ptr<CredentialStore> credentials);
  KeychainValue get(std::string_view key) override { return get_sliced(key); }
  KeychainDone set(std::string_view key, std::string_view value) override { return set_sliced(key, value); }
  KeychainDone remove(std::string_view key) override { return delete_sliced(key); }
  bool keeps_after_exit() const override { return true; }
  std::optional<std::filesystem::path> lock_file() const override { return account_lock_file(); }
  OperationLock& operation_lock() override;

  KeychainValue get_sliced(std::string_view key);
  KeychainDone set_sliced(std::string_view key, std::string_view value);
  KeychainDone delete_sliced(std::string_view key);

 private:
  void write_back(std::string_view key, std::string_view value);
  std::shared_ptr<CredentialStore> credentials_;
};

// Runs each get, set and delete of another store on a short-lived thread named "keyring"
// and gives up after the time-out. While an abandoned worker is still stuck, every
// operation fails at once.
class TimedKeychain final : public KeychainStore {
 public:
  static constexpr std::chrono::seconds default_timeout{20};

  explicit TimedKeychain(std::shared_ptr<KeychainStore> inner,
                         std::chrono::steady_clock::duration timeout = default_timeout);
  KeychainValue get(std::string_view key) override;
  KeychainDone set(std::string_view key, std::string_view value) override;
  KeychainDone remove(std::string_view key) override;
  bool keeps_after_exit() const override { return inner_->keeps_after_exit(); }
  std::optional<std::filesystem::path> lock_file() const override { return inner_->lock_file(); }
  OperationLock& operation_lock() override { return inner_->operation_lock(); }
  // Workers given up on that have not returned yet.
  unsigned abandoned() const { return *abandoned_; }
  // Changes the time-out of later operations (tests give up at once, then wait for answers).
  void set_timeout(std::chrono::steady_clock::duration timeout) { timeout_ = timeout; }

 private:
  template <class R>
  R run(std::function<R(KeychainStore&)> operation);

  std::shared_ptr<KeychainStore> inner_;
  std::chrono::steady_clock::duration timeout_;
  std::shared_ptr<std::atomic<unsigned>> abandoned_;
};

// The process-wide store, chosen at first use: the system keychain behind the time-out,
// or, when it cannot be used, a MemoryKeychain (the reason is kept for the warning).
KeychainStore& keychain();
// A TimedKeychain over the Secret Service, probed once; "CORVANE_NO_KEYCHAIN is set." when
// that variable is present.
std::expected<std::shared_ptr<KeychainStore>, std::string> open_system_keychain();
// The sentence to show when the process-wide store forgets values at exit, else none.
std::optional<std::string> keychain_warning();
// "Your system keyring didn't answer within {seconds} seconds. ..."
std::string keychain_timeout_text(std::chrono::steady_clock::duration timeout);

}  // namespace corvane::account
