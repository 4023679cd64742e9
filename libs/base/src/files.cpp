#include "corvane/base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace corvane::files {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string unique_temp_name(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  return fmt::format(".{}.tmp-{}-{}", path.filename().string(), ::getpid(), counter.fetch_add(1));
}

}  // namespace

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("Could not open {}: {}", folder.string(), errno_text(errno)));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return std::unexpected(fmt::format("Could not flush {}: {}", folder.string(), errno_text(err)));
  return {};
}

std::expected<void, int> write_atomic_raw(const std::filesystem::path& path, std::string_view bytes,
                                          const WriteOptions& options) {
  const auto folder = path.parent_path();
  const auto temp = folder / (options.temp_name.empty() ? unique_temp_name(path) : options.temp_name);
  const mode_t mode = options.owner_only ? 0600 : 0644;

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(errno);
  auto fail = [&](int err) -> std::expected<void, int> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(err);
  };
  // An existing temporary file keeps its old mode through O_TRUNC; set it explicitly.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (!write_all(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(err);
  }
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::unexpected(errno);
  int rc = ::fsync(dir);
  int err = errno;
  ::close(dir);
  if (rc != 0) return std::unexpected(err);
  return {};
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const WriteOptions& options) {
  auto written = write_atomic_raw(path, bytes, options);
  if (!written) return std::unexpected(fmt::format("Could not write {}: {}", path.string(), errno_text(written.error())));
  return {};
}

std::expected<std::string, int> read_raw(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<std::string, std::string> read(const std::filesystem::path& path) {
  auto bytes = read_raw(path);
  if (!bytes) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), errno_text(bytes.error())));
  return std::move(*bytes);
}

std::expected<std::filesystem::path, std::string> safe_component(std::string_view name) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected(fmt::format("The name \"{}\" cannot be used as a file name: {}.", name, why));
  };
  if (name.empty()) return refuse("it is empty");
  if (name == "." || name == "..") return refuse("it names a folder above or itself");
  for (char c : name) {
    if (c == '/' || c == '\\') return refuse("it contains a path separator");
    if (c == '\0') return refuse("it contains a NUL character");
    if (static_cast<unsigned char>(c) < 0x20) return refuse("it contains a control character");
  }
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return refuse("it begins with a drive letter");
  if (name.back() == '.' || name.back() == ' ') return refuse("it ends with a dot or a space");
  return std::filesystem::path(std::string(name));
}

}  // namespace corvane::files
