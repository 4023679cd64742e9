#include "corvane/platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <system_error>

#include "corvane/platform/folder_handles.hpp"
#include "corvane/platform/folders.hpp"

namespace corvane::platform {

namespace fs = std::filesystem;

namespace {

// The entry's own name, or none for a root or a bare "." or "..".
std::optional<fs::path> entry_name(fs::path& path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string candidate(const fs::path& name, unsigned n) {
  return n == 1 ? name.string() : fmt::format("{} {}", name.string(), n);
}

// Renames without ever replacing what is there: EEXIST when the place is taken.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS) return err;
  // A file system without the flag: the check and the rename are as close as it allows.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::expected<void, std::string> make_folder(const fs::path& folder, bool private_mode) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(ec.value())));
  if (::mkdir(folder.c_str(), private_mode ? 0700 : 0755) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(errno)));
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(ENOTDIR)));
  return {};
}

// A path as a trash record keeps it: bytes outside the unreserved set are %-escaped.
std::string escaped_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string local_time_text(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  return buffer;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

}  // namespace

std::expected<void, std::string> move_into_trash_folder(const fs::path& path, const fs::path& folder) {
  if (auto made = make_folder(folder, false); !made) return made;
  fs::path source = path;
  auto name = entry_name(source);
  if (!name) return std::unexpected(std::string("Nothing to move"));
  for (unsigned n = 1;; ++n) {
    int err = rename_no_replace(source, folder / candidate(*name, n));
    if (err == 0) return {};
    if (err != EEXIST && err != ENOTEMPTY) return std::unexpected(error_text(err));
  }
}

std::expected<void, std::string> move_into_freedesktop_trash(const fs::path& path, const fs::path& trash,
                                                             std::chrono::system_clock::time_point now) {
  fs::path source = path;
  auto name = entry_name(source);
  if (!name) return std::unexpected(std::string("Nothing to move"));
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return std::unexpected(error_text(errno));
  if (auto made = make_folder(trash, true); !made) return made;
  if (auto made = make_folder(trash / "files", true); !made) return made;
  if (auto made = make_folder(trash / "info", true); !made) return made;
  std::error_code ec;
  fs::path absolute = fs::absolute(source, ec).lexically_normal();
  if (ec) return std::unexpected(error_text(ec.value()));
  while (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  const std::string record =
      fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escaped_path(absolute.string()), local_time_text(now));
  for (unsigned n = 1;; ++n) {
    const std::string taken = candidate(*name, n);
    const fs::path info = trash / "info" / (taken + ".trashinfo");
    // The record reserves the name; only its creator may use it.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(fmt::format("{}: {}", info.string(), error_text(errno)));
    }
    bool written = write_all(fd, record);
    int write_err = errno;
    ::close(fd);
    if (!written) {
      ::unlink(info.c_str());
      return std::unexpected(fmt::format("{}: {}", info.string(), error_text(write_err)));
    }
    int err = rename_no_replace(source, trash / "files" / taken);
    if (err == 0) return {};
    ::unlink(info.c_str());
    // A stray entry in files/ without its record: pass over that name.
    if (err != EEXIST && err != ENOTEMPTY) return std::unexpected(error_text(err));
  }
}

namespace {

std::optional<fs::path> top_directory_trash(const fs::path& path, const fs::path& home_trash) {
  std::error_code ec;
  fs::path source = fs::absolute(path, ec).lexically_normal();
  if (ec) return std::nullopt;
  while (!source.has_filename() && source.has_relative_path()) source = source.parent_path();
  // The nearest existing folder decides where the home trash lives.
  fs::path home = home_trash;
  struct stat home_st, st;
  while (::stat(home.c_str(), &home_st) != 0) {
    if (!home.has_relative_path()) return std::nullopt;
    home = home.parent_path();
  }
  fs::path top = source.parent_path();
  if (::stat(top.c_str(), &st) != 0 || st.st_dev == home_st.st_dev) return std::nullopt;
  // A rename cannot leave the file system: the trash at the top of the entry's own one.
  const dev_t device = st.st_dev;
  while (top.has_relative_path()) {
    if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
    top = top.parent_path();
  }
  return top / fmt::format(".Trash-{}", ::getuid());
}

}  // namespace

std::expected<void, std::string> move_to_trash(const fs::path& path) {
  if (const char* folder = std::getenv("CORVANE_LAUNCHER_TRASH"); folder && *folder)
    return move_into_trash_folder(path, folder);
  auto data = roaming_app_data();
  if (!data) return std::unexpected(std::string("No home folder for the trash."));
  fs::path trash = *data / "Trash";
  if (auto top = top_directory_trash(path, trash)) trash = *top;
  return move_into_freedesktop_trash(path, trash, std::chrono::system_clock::now());
}

}  // namespace corvane::platform
