#include "account/account_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <map>
#include <utility>

#include "i18n/i18n.hpp"

namespace corvane::account {

namespace {

// The lock files this thread holds, with how many guards count on each. Two stores may name
// the same file; a thread that holds it through one must not wait for itself through the
// other (flock conflicts between two open files of one process too).
std::map<std::string, int>& held_files() {
  thread_local std::map<std::string, int> held;
  return held;
}

}  // namespace

class AccountLockAccess {
 public:
  static AccountLock make(OperationLock& lock, int fd, std::string file = {}) {
    if (!file.empty()) ++held_files()[file];
    return AccountLock(&lock, fd, std::move(file), std::uncaught_exceptions());
  }
};

AccountLock::AccountLock(OperationLock* lock, int fd, std::string file, int exceptions)
    : lock_(lock), fd_(fd), file_(std::move(file)), exceptions_(exceptions) {}

AccountLock::AccountLock(AccountLock&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      file_(std::move(other.file_)),
      exceptions_(other.exceptions_) {
  other.file_.clear();
}

AccountLock::~AccountLock() {
  if (!lock_) return;
  // An operation that ends by an exception may have stopped half-way.
  if (std::uncaught_exceptions() > exceptions_) lock_->poison();
  // The file lock is released before the operation lock, so threads of this process
  // never compete for it.
  if (!file_.empty()) {
    auto& held = held_files();
    if (auto it = held.find(file_); it != held.end() && --it->second == 0) held.erase(it);
  }
  if (fd_ >= 0) ::close(fd_);
  lock_->unlock();
}

namespace session {

namespace {

constexpr auto poll_step = std::chrono::milliseconds(50);

std::string text(std::string_view english) { return std::string(i18n::translate(english)); }
std::string poisoned_text() { return text("Account operation failed. Restart the launcher."); }
std::string busy_text() { return text("Another account operation is running. Try again in a moment."); }

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace

std::expected<AccountLock, std::string> run_account_operation(KeychainStore& store, Deadline deadline, Clock* clock) {
  Clock& time = clock ? *clock : system_clock();
  const auto end = deadline ? std::optional(time.now() + *deadline) : std::nullopt;
  OperationLock& operation = store.operation_lock();
  const bool nested = operation.held_here();

  if (!end) {
    if (!operation.lock()) return std::unexpected(poisoned_text());
  } else {
    for (;;) {
      const auto taken = operation.try_lock();
      if (taken == OperationLock::Taken::taken) break;
      if (taken == OperationLock::Taken::poisoned) return std::unexpected(poisoned_text());
      if (time.now() >= *end) return std::unexpected(busy_text());
      time.sleep_for(poll_step);
    }
  }
  // The outer guard of this thread holds the file lock already.
  if (nested) return AccountLockAccess::make(operation, -1);

  std::error_code ec;
  auto fail = [&](std::string message, int fd) -> std::expected<AccountLock, std::string> {
    if (fd >= 0) ::close(fd);
    operation.unlock();
    return std::unexpected(std::move(message));
  };
  const auto file = store.lock_file();
  if (!file) return AccountLockAccess::make(operation, -1);
  std::string key = std::filesystem::absolute(*file, ec).lexically_normal().string();
  if (held_files().contains(key)) return AccountLockAccess::make(operation, -1, std::move(key));
  std::filesystem::create_directories(file->parent_path(), ec);
  if (ec) return fail(text("Could not create the account lock."), -1);
  const int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(text("Could not open the account lock."), -1);
  if (!end) {
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(text("Could not lock account operations."), fd);
  } else {
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return fail(text("Could not lock account operations."), fd);
      if (time.now() >= *end) return fail(busy_text(), fd);
      time.sleep_for(poll_step);
    }
  }
  return AccountLockAccess::make(operation, fd, std::move(key));
}

std::expected<std::optional<AccountLock>, std::string> try_take_operation_lock(KeychainStore& store) {
  OperationLock& operation = store.operation_lock();
  switch (operation.try_lock()) {
    case OperationLock::Taken::taken: return std::optional(AccountLockAccess::make(operation, -1));
    case OperationLock::Taken::busy: return std::optional<AccountLock>{};
    case OperationLock::Taken::poisoned: break;
  }
  return std::unexpected(poisoned_text());
}

}  // namespace session
}  // namespace corvane::account
