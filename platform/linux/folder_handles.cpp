#include "corvane/platform/folder_handles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

namespace corvane::platform {

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string error_text(int err) { return std::strerror(err); }

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

int retry_open(int dir, const char* name, int flags, unsigned mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::expected<Fd, int> open_folder(const std::filesystem::path& path, bool no_follow) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
  int fd = retry_open(AT_FDCWD, path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

std::expected<Fd, int> open_folder_at(int dir, const std::filesystem::path& name) {
  Fd current;
  int at = dir;
  bool any = false;
  for (const auto& part : name) {
    if (part.empty() || part == ".") continue;
    int fd = retry_open(at, part.c_str(), kFolderFlags);
    if (fd < 0) return std::unexpected(errno);
    current = Fd(fd);
    at = fd;
    any = true;
  }
  if (!any) {
    int fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    current = Fd(fd);
  }
  return current;
}

std::expected<Fd, int> open_file_at(int dir, const std::string& name, int flags, unsigned mode) {
  int fd = retry_open(dir, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

std::expected<FileIdentity, int> identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<FileIdentity, int> identity_at(int dir, const std::string& name, bool follow) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<EntryKind, int> entry_kind_at(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::missing;
    return std::unexpected(errno);
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  if (S_ISREG(st.st_mode)) return EntryKind::file;
  return EntryKind::other;
}

namespace {

// A listing stream over its own duplicate of the folder handle.
struct Listing {
  DIR* stream = nullptr;
  Listing() = default;
  Listing(Listing&& o) noexcept : stream(std::exchange(o.stream, nullptr)) {}
  Listing& operator=(Listing&& o) noexcept {
    close();
    stream = std::exchange(o.stream, nullptr);
    return *this;
  }
  ~Listing() { close(); }
  void close() {
    if (stream) ::closedir(stream);
    stream = nullptr;
  }
  static std::expected<Listing, int> open(int dir) {
    int fd = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    ::lseek(fd, 0, SEEK_SET);
    Listing l;
    l.stream = ::fdopendir(fd);
    if (!l.stream) {
      int err = errno;
      ::close(fd);
      return std::unexpected(err);
    }
    return l;
  }
  // Next entry other than "." and ".."; nullptr at the end (errno tells a failure).
  dirent* next() {
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(stream);
      if (!e) return nullptr;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      return e;
    }
  }
};

}  // namespace

std::expected<std::vector<std::string>, int> list_names(int dir) {
  auto listing = Listing::open(dir);
  if (!listing) return std::unexpected(listing.error());
  std::vector<std::string> names;
  while (dirent* e = listing->next()) names.emplace_back(e->d_name);
  if (errno != 0) return std::unexpected(errno);
  return names;
}

std::expected<bool, int> try_lock(int fd, bool exclusive) {
  int rc;
  do {
    rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return std::unexpected(errno);
}

void unlock(int fd) { (void)::flock(fd, LOCK_UN); }

namespace {

// One folder on the walker's stack. Only the deepest frames keep their handle and listing
// open; an outer frame gives them up and is reopened through ".." of its child, checked
// against its identity, so the depth is not bounded by the number of open files.
struct Frame {
  Fd fd;
  Listing listing;
  FileIdentity identity;
  std::string name;  // name in the parent folder
};

constexpr std::size_t kOpenFrames = 48;

std::string frame_path(const std::vector<Frame>& stack, std::string_view leaf) {
  std::string out;
  for (const auto& f : stack) {
    if (!out.empty()) out += '/';
    out += f.name;
  }
  if (!leaf.empty()) {
    if (!out.empty()) out += '/';
    out += leaf;
  }
  return out;
}

}  // namespace

std::expected<void, RemoveError> remove_tree_at(int dir, const std::string& name) {
  auto fail = [](std::string path, int code) { return std::unexpected(RemoveError{std::move(path), code}); };
  auto kind = entry_kind_at(dir, name);
  if (!kind) return fail(name, kind.error());
  if (*kind == EntryKind::missing) return {};
  if (*kind != EntryKind::folder) {
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return fail(name, errno);
    return {};
  }

  std::vector<Frame> stack;
  auto push = [&](int parent, const std::string& child) -> std::expected<bool, int> {
    int fd = retry_open(parent, child.c_str(), kFolderFlags);
    if (fd < 0) {
      // Replaced by a link or a file since it was listed: not ours to enter.
      if (errno == ELOOP || errno == ENOTDIR) return false;
      if (errno == ENOENT) return false;
      return std::unexpected(errno);
    }
    Frame frame;
    frame.fd = Fd(fd);
    auto id = identity_of(fd);
    if (!id) return std::unexpected(id.error());
    frame.identity = *id;
    auto listing = Listing::open(fd);
    if (!listing) return std::unexpected(listing.error());
    frame.listing = std::move(*listing);
    frame.name = child;
    stack.push_back(std::move(frame));
    if (stack.size() > kOpenFrames) {
      Frame& outer = stack[stack.size() - kOpenFrames - 1];
      outer.listing.close();
      outer.fd.reset();
    }
    return true;
  };

  if (auto pushed = push(dir, name); !pushed) {
    return fail(name, pushed.error());
  } else if (!*pushed) {
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return fail(name, errno);
    return {};
  }

  while (!stack.empty()) {
    Frame& top = stack.back();
    dirent* e = top.listing.next();
    if (e) {
      std::string child = e->d_name;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        auto k = entry_kind_at(top.fd.get(), child);
        if (!k) return fail(frame_path(stack, child), k.error());
        folder = *k == EntryKind::folder;
      }
      if (folder) {
        int parent = top.fd.get();
        auto pushed = push(parent, child);
        if (!pushed) return fail(frame_path(stack, child), pushed.error());
        if (*pushed) continue;
      }
      if (::unlinkat(top.fd.get(), child.c_str(), 0) != 0 && errno != ENOENT) {
        return fail(frame_path(stack, child), errno);
      }
      continue;
    }
    if (errno != 0) return fail(frame_path(stack, {}), errno);

    // The folder is empty: remove it from its parent.
    Frame done = std::move(stack.back());
    stack.pop_back();
    int parent_fd = dir;
    if (!stack.empty()) {
      Frame& parent = stack.back();
      if (!parent.fd.valid()) {
        int fd = retry_open(done.fd.get(), "..", kFolderFlags);
        if (fd < 0) return fail(frame_path(stack, {}), errno);
        parent.fd = Fd(fd);
        auto id = identity_of(fd);
        if (!id) return fail(frame_path(stack, {}), id.error());
        // The tree was moved while we were inside it: stop rather than delete elsewhere.
        if (*id != parent.identity) return fail(frame_path(stack, {}), ESTALE);
        auto listing = Listing::open(fd);
        if (!listing) return fail(frame_path(stack, {}), listing.error());
        parent.listing = std::move(*listing);
      }
      parent_fd = parent.fd.get();
    }
    done.listing.close();
    done.fd.reset();
    if (::unlinkat(parent_fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return fail(frame_path(stack, done.name), errno);
    }
  }
  return {};
}

std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
  auto clean = path.lexically_normal();
  if (clean.has_filename() == false) clean = clean.parent_path();
  auto name = clean.filename();
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(fmt::format("{}: {}", path.string(), error_text(EINVAL)));
  }
  auto parent_path = clean.parent_path();
  if (parent_path.empty()) parent_path = ".";
  // The parent may be reached through links (the caller chose it); below it nothing is followed.
  auto parent = open_folder(parent_path, false);
  if (!parent) {
    if (parent.error() == ENOENT) return {};
    return std::unexpected(fmt::format("{}: {}", parent_path.string(), error_text(parent.error())));
  }
  auto removed = remove_tree_at(parent->get(), name.string());
  if (!removed) {
    return std::unexpected(
        fmt::format("{}: {}", (parent_path / removed.error().path).string(), error_text(removed.error().code)));
  }
  return {};
}

}  // namespace corvane::platform
