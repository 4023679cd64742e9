#pragma once

// The install lock: one folder (an instance's game folder, a game root) belongs to one holder
// at a time while content is installed, removed or switched. Inside the process a table gives
// each folder to one thread, which may take it again; between processes an exclusive lock on
// the folder's `.mod-browser.lock` does the same.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::install_lock {

// Held while it lives; the folder is free again when the last guard of it ends.
class InstallLock {
 public:
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&& other) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  ~InstallLock();

 private:
  friend std::expected<std::optional<InstallLock>, std::string> acquire(const std::filesystem::path&, bool);
  explicit InstallLock(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

// Creates the folder when missing. With `wait`, waits as long as needed; without it, none
// when another thread or process holds the folder. The error is "{path}: {reason}".
std::expected<std::optional<InstallLock>, std::string> acquire(const std::filesystem::path& home, bool wait);
std::expected<InstallLock, std::string> lock(const std::filesystem::path& home);

}  // namespace corvane::install_lock
