#include "corvane/base/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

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

constexpr std::string_view pid_token = "{pid}";
constexpr std::string_view time_token = "{time}";

std::string pattern_of(const std::filesystem::path& path, const WriteOptions& options) {
  return options.temp_name.empty() ? fmt::format(".{}.{}.tmp", path.filename().string(), pid_token)
                                   : options.temp_name;
}

std::string expand(std::string_view pattern) {
  std::string out;
  while (!pattern.empty()) {
    if (pattern.starts_with(pid_token)) {
      out += std::to_string(::getpid());
      pattern.remove_prefix(pid_token.size());
    } else if (pattern.starts_with(time_token)) {
      auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      out += std::to_string(nanos.count());
      pattern.remove_prefix(time_token.size());
    } else {
      out += pattern.front();
      pattern.remove_prefix(1);
    }
  }
  return out;
}

// The process id in `name` when it is a temporary name of `pattern`.
std::optional<long long> pid_in(std::string_view pattern, std::string_view name) {
  std::optional<long long> pid;
  while (!pattern.empty()) {
    const bool is_pid = pattern.starts_with(pid_token);
    if (is_pid || pattern.starts_with(time_token)) {
      pattern.remove_prefix(is_pid ? pid_token.size() : time_token.size());
      std::size_t digits = 0;
      while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
      // Nanoseconds since 1970 take 19 digits until 2286.
      if (digits == 0 || digits > (is_pid ? 18u : 20u)) return std::nullopt;
      if (is_pid) pid = std::stoll(std::string(name.substr(0, digits)));
      name.remove_prefix(digits);
    } else {
      if (name.empty() || name.front() != pattern.front()) return std::nullopt;
      name.remove_prefix(1);
      pattern.remove_prefix(1);
    }
  }
  if (!name.empty()) return std::nullopt;
  return pid;
}

// Removes the temporary files of this naming that a process left when it was killed mid-write.
void sweep(const std::filesystem::path& folder, std::string_view pattern) {
  if (pattern.find(pid_token) == std::string_view::npos) return;
  int dir_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  const long long self = ::getpid();
  std::vector<std::string> gone;
  while (const dirent* entry = ::readdir(dir)) {
    auto pid = pid_in(pattern, entry->d_name);
    if (!pid || *pid == self || *pid <= 0 || *pid > INT32_MAX) continue;
    // EPERM means the process exists under another user: its file stays.
    if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) gone.emplace_back(entry->d_name);
  }
  for (const auto& name : gone) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);
}

// Writes of one file within the process take turns, so they can share a temporary name.
class Turn {
 public:
  explicit Turn(std::string key) : key_(std::move(key)) {
    std::unique_lock lock(mutex());
    changed().wait(lock, [&] { return !busy().contains(key_); });
    busy().insert(key_);
  }
  ~Turn() {
    {
      std::lock_guard lock(mutex());
      busy().erase(key_);
    }
    changed().notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& changed() {
    static std::condition_variable c;
    return c;
  }
  static std::set<std::string>& busy() {
    static std::set<std::string> s;
    return s;
  }
  std::string key_;
};

struct Failure {
  int code = 0;      // errno of a system call
  std::string text;  // set when the fill failed
};

std::expected<void, Failure> replace(const std::filesystem::path& path, const Fill& fill,
                                     const WriteOptions& options) {
  const auto folder = path.parent_path();
  const std::string pattern = pattern_of(path, options);
  std::error_code ec;
  Turn turn(std::filesystem::absolute(path, ec).lexically_normal().string());
  sweep(folder, pattern);
  const auto temp = folder / expand(pattern);
  const mode_t mode = options.owner_only ? 0600 : 0644;

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(Failure{errno, {}});
  auto fail = [&](Failure failure, bool close_fd) -> std::expected<void, Failure> {
    if (close_fd) ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(failure));
  };
  // An existing temporary file keeps its old mode through O_TRUNC; set it explicitly.
  if (::fchmod(fd, mode) != 0) return fail({errno, {}}, true);
  if (auto filled = fill(fd); !filled) return fail({0, std::move(filled.error())}, true);
  if (::fsync(fd) != 0) return fail({errno, {}}, true);
  if (::close(fd) != 0) return fail({errno, {}}, false);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail({errno, {}}, false);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::unexpected(Failure{errno, {}});
  int rc = ::fsync(dir);
  int err = errno;
  ::close(dir);
  if (rc != 0) return std::unexpected(Failure{err, {}});
  return {};
}

// Bytes in memory as a fill; a failed write keeps its errno for the caller.
Fill bytes_fill(std::string_view bytes, int& write_error) {
  return [bytes, &write_error](int fd) -> std::expected<void, std::string> {
    if (write_all(fd, bytes)) return {};
    write_error = errno;
    return std::unexpected(errno_text(write_error));
  };
}

}  // namespace

std::filesystem::path temp_path(const std::filesystem::path& path, const WriteOptions& options) {
  return path.parent_path() / expand(pattern_of(path, options));
}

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
  int write_error = 0;
  auto written = replace(path, bytes_fill(bytes, write_error), options);
  if (!written) return std::unexpected(written.error().text.empty() ? written.error().code : write_error);
  return {};
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const WriteOptions& options) {
  auto written = write_atomic_raw(path, bytes, options);
  if (!written) return std::unexpected(fmt::format("Could not write {}: {}", path.string(), errno_text(written.error())));
  return {};
}

std::expected<void, std::string> write_atomic_with(const std::filesystem::path& path, const Fill& fill,
                                                   const WriteOptions& options) {
  auto written = replace(path, fill, options);
  if (!written) {
    if (!written.error().text.empty()) return std::unexpected(std::move(written.error().text));
    return std::unexpected(fmt::format("Could not write {}: {}", path.string(), errno_text(written.error().code)));
  }
  return {};
}

std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

std::expected<std::string, ReadError> read_raw(const std::filesystem::path& path, std::uint64_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(ReadError{ReadError::Kind::system, errno, errno_text(errno)});
  auto refuse = [&](ReadError error) -> std::expected<std::string, ReadError> {
    ::close(fd);
    return std::unexpected(std::move(error));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse({ReadError::Kind::system, errno, errno_text(errno)});
  if (!S_ISREG(st.st_mode)) return refuse({ReadError::Kind::not_regular, 0, "not a regular file"});
  const ReadError too_large{ReadError::Kind::too_large, 0, fmt::format("larger than {}", size_text(limit))};
  if (static_cast<std::uint64_t>(st.st_size) > limit) return refuse(too_large);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse({ReadError::Kind::system, errno, errno_text(errno)});
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<std::size_t>(n) > limit) return refuse(too_large);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<std::string, std::string> read(const std::filesystem::path& path, std::uint64_t limit) {
  auto bytes = read_raw(path, limit);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path.string(), bytes.error().reason));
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
