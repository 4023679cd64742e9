#include "corvane/platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

namespace corvane::platform {
namespace {

std::expected<int, std::string> open_lock_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(fmt::format("Could not open the lock file {}: {}", path.string(), std::strerror(errno)));
  }
  return fd;
}

std::expected<FileLock, std::string> lock(const std::filesystem::path& path, FileLock::Mode mode, bool wait,
                                          auto make) {
  auto fd = open_lock_file(path);
  if (!fd) return std::unexpected(fd.error());
  int op = (mode == FileLock::Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  int rc;
  do {
    rc = ::flock(*fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(*fd);
    if (!wait && err == EWOULDBLOCK) return FileLock{};
    return std::unexpected(fmt::format("Could not lock {}: {}", path.string(), std::strerror(err)));
  }
  return make(*fd);
}

}  // namespace

std::expected<FileLock, std::string> FileLock::acquire(const std::filesystem::path& path, Mode mode) {
  return lock(path, mode, true, [](int fd) { return FileLock(fd); });
}

std::expected<FileLock, std::string> FileLock::try_acquire(const std::filesystem::path& path, Mode mode) {
  return lock(path, mode, false, [](int fd) { return FileLock(fd); });
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the only descriptor drops the flock
    fd_ = -1;
  }
}

}  // namespace corvane::platform
