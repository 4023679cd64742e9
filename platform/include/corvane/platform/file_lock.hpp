#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace corvane::platform {

// An advisory lock on a lock file (flock). The file is opened close-on-exec so a
// started game never inherits the lock. Released when the object is destroyed.
class FileLock {
 public:
  enum class Mode { shared, exclusive };

  // Waits until the lock is granted. Creates the file (not its folders) when missing.
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& path, Mode mode);
  // Returns an empty lock (held() is false) when another holder is in the way.
  static std::expected<FileLock, std::string> try_acquire(const std::filesystem::path& path, Mode mode);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return fd_ >= 0; }
  void release();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace corvane::platform
