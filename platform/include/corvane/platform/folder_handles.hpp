#pragma once

// Folder work through open handles: every path below a handle is reached with openat and
// friends, never following a symbolic link, so a link planted inside a tree can neither
// redirect a removal nor a lock out of it.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

// An owned file descriptor, closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// The system's text for an errno value.
std::string error_text(int err);

// What the file system calls one file: device and inode (the volume and file number).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

enum class EntryKind { missing, file, folder, link, other };

// Opens a folder by path; with `no_follow` the last component may not be a link.
std::expected<Fd, int> open_folder(const std::filesystem::path& path, bool no_follow = true);
// Opens `name` (one or more components, each refused when it is a link) below `dir`.
std::expected<Fd, int> open_folder_at(int dir, const std::filesystem::path& name);
// Opens a regular file below `dir` without following a link; `flags` as for open(2).
std::expected<Fd, int> open_file_at(int dir, const std::string& name, int flags, unsigned mode = 0644);

std::expected<FileIdentity, int> identity_of(int fd);
// The identity of `name` below `dir` (AT_FDCWD for a path), the link itself unless `follow`.
std::expected<FileIdentity, int> identity_at(int dir, const std::string& name, bool follow = false);
// The entry `name` in `dir` as it is, links not followed; a missing entry is `missing`.
std::expected<EntryKind, int> entry_kind_at(int dir, const std::string& name);
// The names in a folder (without "." and ".."), in the order the system lists them.
std::expected<std::vector<std::string>, int> list_names(int dir);

// A lock on an open file (flock: per open file description, so two handles in one process
// conflict too). False when another holder is in the way.
std::expected<bool, int> try_lock(int fd, bool exclusive);
void unlock(int fd);

// Where a removal stopped: the path below the starting folder and the errno.
struct RemoveError {
  std::string path;
  int code = 0;
};

// The program's one removal walker. Removes the entry `name` of the folder `dir` with
// everything below it: iterative with its own stack (no depth or path length limit),
// fd-relative, a link is removed as a link and never entered. A missing entry is done.
std::expected<void, RemoveError> remove_tree_at(int dir, const std::string& name);
// The same for a path: its parent is opened and the last component removed.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

}  // namespace corvane::platform
