#include "native_mods/build_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "backend/paths.hpp"

namespace corvane::native_mods {

namespace fs = std::filesystem;

namespace {

// Appending opens: writers of different threads and processes add at the end and never
// overwrite one another. A link in the log's place is refused, not followed.
int open_log() {
  return ::open(build_log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// One write for the whole entry, so lines of concurrent writers do not tear.
bool write_entry(int fd, const std::string& entry) {
  std::size_t done = 0;
  while (done < entry.size()) {
    const ssize_t wrote = ::write(fd, entry.data() + done, entry.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

fs::path native_root() { return backend::toolchain_safe_root() / "native"; }

fs::path build_log_path() { return native_root() / "build.log"; }

std::expected<void, std::string> log_build_message(std::string_view message) {
  std::error_code ec;
  fs::create_directories(native_root(), ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", native_root().string(), ec.message()));
  const int fd = open_log();
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", build_log_path().string(), std::strerror(errno)));
  const bool written = write_entry(fd, std::string(message) + "\n");
  const int err = errno;
  ::close(fd);
  if (!written) return std::unexpected(std::string(std::strerror(err)));
  return {};
}

void append_build_log(std::string_view message) {
  const int fd = open_log();
  if (fd < 0) return;
  (void)write_entry(fd, fmt::format("warning: {}\n", message));
  ::close(fd);
}

}  // namespace corvane::native_mods
