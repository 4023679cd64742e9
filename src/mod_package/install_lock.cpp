#include "mod_package/install_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

namespace corvane::install_lock {

namespace fs = std::filesystem;

namespace {

struct HomeEntry {
  int file = -1;  // -1 while the owner is still opening and locking it
  std::thread::id owner;
  unsigned holders = 1;
};

struct Table {
  std::mutex mutex;
  std::condition_variable freed;
  std::unordered_map<std::string, HomeEntry> homes;
};

Table& table() {
  static Table instance;
  return instance;
}

void release(const std::string& key) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.homes.find(key);
  if (it == t.homes.end()) return;
  if (--it->second.holders > 0) return;
  if (it->second.file >= 0) ::close(it->second.file);  // closing gives up the flock
  t.homes.erase(it);
  t.freed.notify_all();
}

}  // namespace

InstallLock::InstallLock(InstallLock&& other) noexcept : key_(std::exchange(other.key_, std::string())) {}

InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
  if (this != &other) {
    if (!key_.empty()) release(key_);
    key_ = std::exchange(other.key_, std::string());
  }
  return *this;
}

InstallLock::~InstallLock() {
  if (!key_.empty()) release(key_);
}

std::expected<std::optional<InstallLock>, std::string> acquire(const fs::path& home, bool wait) {
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", home.string(), ec.message()));
  const fs::path canonical = fs::canonical(home, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", home.string(), ec.message()));
  // Names compare with letter case here, so the lock file lives in the canonical folder
  // itself; the table's key is the lower-case path, as on the systems that ignore case.
  const std::string key = text::ascii_lower(canonical.string());

  Table& t = table();
  {
    std::unique_lock lock(t.mutex);
    for (;;) {
      auto it = t.homes.find(key);
      if (it == t.homes.end()) {
        t.homes.emplace(key, HomeEntry{-1, std::this_thread::get_id(), 1});
        break;
      }
      if (it->second.owner == std::this_thread::get_id()) {
        ++it->second.holders;
        return InstallLock(key);
      }
      if (!wait) return std::nullopt;
      t.freed.wait(lock);
    }
  }

  // Reserved: only this thread asks the system for the lock, without the table's mutex.
  InstallLock guard(key);
  const fs::path file = canonical / ".mod-browser.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(errno)));
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    ::close(fd);
    if (!wait && err == EWOULDBLOCK) return std::nullopt;
    return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(err)));
  }
  std::lock_guard lock(t.mutex);
  auto it = t.homes.find(key);
  CORVANE_ASSERT(it != t.homes.end(), "the guard reserves this home");
  if (it->second.file >= 0) ::close(it->second.file);
  it->second.file = fd;
  return std::optional<InstallLock>(std::move(guard));
}

std::expected<InstallLock, std::string> lock(const fs::path& home) {
  auto guard = acquire(home, true);
  if (!guard) return std::unexpected(guard.error());
  CORVANE_ASSERT(guard->has_value(), "blocking acquisition returns a guard");
  return std::move(**guard);
}

}  // namespace corvane::install_lock
