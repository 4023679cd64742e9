#pragma once

// Run leases: file locks in the `run-leases` folder of a lease root (the launcher home).
// A run holds shared leases on the folders it uses; code that destroys folders takes them
// exclusively and gives up at once with `busy` instead of waiting. The locks are flock
// locks on close-on-exec handles, so a game never inherits them and a crash frees them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/folder_handles.hpp"
#include "launch/command.hpp"

namespace corvane::run_leases {

using platform::FileIdentity;

struct LeaseError {
  // In declaration order; storage and removal callers show them through to_string.
  enum class Kind {
    busy,
    unleased_user,
    outputs_kept,
    unsupported_file_system,
    unexpected_entry,
    supplies_native_build,
    in_use,
    io,
  };
  Kind kind = Kind::io;
  // The folder or entry path (unsupported file system, unexpected entry), the build's tag,
  // the users' names, or the system's text (busy, I/O).
  std::string detail;
  int code = 0;  // errno behind busy and I/O errors, 0 when none

  static LeaseError io_error(int err, std::string text = {});
  static LeaseError busy_error(int err = 0);
  // An I/O error whose text is "{path}: {system text}".
  static LeaseError io_error_at(const std::filesystem::path& path, int err);
  bool operator==(const LeaseError&) const = default;
};

// The sentence shown to the player, in the current language.
std::string to_string(const LeaseError& error);

// An I/O error gets "{path}: " in front of its text; an unsupported file system without a
// path gets this one; other kinds are unchanged.
LeaseError with_path_context(LeaseError error, const std::filesystem::path& folder);

class LeaseRoot;
using LeaseRootRef = std::shared_ptr<LeaseRoot>;

// A held lock on a lock file; dropping it unlocks (unless left to the close) and closes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(platform::Fd fd, bool release_by_close, LeaseRootRef root)
      : fd_(std::move(fd)), release_by_close_(release_by_close), root_(std::move(root)) {}
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();
  bool held() const { return fd_.valid(); }
  void drop();

 private:
  platform::Fd fd_;
  bool release_by_close_ = false;
  LeaseRootRef root_;
};

// The guard of one lease root: the open `run-leases` folder and a shared lock on its
// "gate", held for as long as any lease taken through it lives.
class LeaseRoot {
 public:
  int registry() const { return registry_.get(); }
  const std::filesystem::path& folder() const { return folder_; }
  bool may_create() const { return create_; }
  bool release_by_close() const { return release_by_close_; }

 private:
  friend std::expected<std::shared_ptr<LeaseRoot>, LeaseError> open_gate(int, bool, bool,
                                                                          const std::filesystem::path&);
  platform::Fd registry_;
  FileLock gate_;
  std::filesystem::path folder_;
  bool create_ = true;
  bool release_by_close_ = false;
};

// Opens `run-leases` below an open root folder (creating it with `create`) and takes the
// shared gate lock. `folder` is the root's path for messages.
std::expected<LeaseRootRef, LeaseError> open_gate(int root, bool release_by_close, bool create,
                                                  const std::filesystem::path& folder);

// Creates the root folder with its ancestors, canonicalises and opens it, refuses a
// network file system, and opens its registry with the gate held shared.
std::expected<LeaseRootRef, LeaseError> open_root(const std::filesystem::path& root, bool release_by_close = false);

// Opens (or creates, when the guard allows) a lock file in the registry and locks it
// without waiting. A folder or link in its place is `unexpected_entry`.
std::expected<FileLock, LeaseError> open_locked_file(const LeaseRootRef& root, const std::string& name,
                                                     bool exclusive);

// The lease file name of a folder identity: SHA-256 hex of "{volume}:{index}".
std::string lease_name(const FileIdentity& identity);

// The lease of the folder open as `folder`, or of a known identity.
std::expected<FileLock, LeaseError> lock_lease(const LeaseRootRef& root, int folder, bool exclusive);
std::expected<FileLock, LeaseError> lease_identity(const LeaseRootRef& root, const FileIdentity& identity,
                                                   bool exclusive);

// The "publication" lock: installers hold it shared, the completion marker's handling
// exclusively.
std::expected<FileLock, LeaseError> publication(const LeaseRootRef& root, bool exclusive);

// The lease root of the launcher home with "publication" held shared, for a whole install.
struct InstallLock {
  LeaseRootRef root;
  FileLock publication;
};
std::expected<InstallLock, LeaseError> acquire_install_lock();

// The registry with its gate held exclusively: no lease root is open in any process.
struct RegistryGuard {
  platform::Fd root;
  platform::Fd registry;
  platform::Fd gate;
};
// Creates nothing: a missing registry or gate is an I/O error of kind not found.
std::expected<RegistryGuard, LeaseError> open_registry_exclusively(const std::filesystem::path& root);

// Removes the run records in `run-records` that are provably stale; gives their number.
std::expected<std::size_t, LeaseError> collect_stale_records(const RegistryGuard& guard);

// The command behind a wrapper, carried in CORVANE_LAUNCHER_GAME_COMMAND as a JSON array of
// strings; it keeps the outer command's working folder and environment changes. None when
// the variable is absent; an invalid value is an I/O error (invalid data).
std::expected<std::optional<launch::Command>, LeaseError> inner_game_command(const launch::Command& command);

// Opens (creating, never truncating) and locks a single-writer file exclusively, waiting
// for another holder at most `patience` (measured on the clock seam).
std::expected<platform::Fd, std::string> try_lock_file(const std::filesystem::path& path,
                                                       std::chrono::milliseconds patience = std::chrono::seconds(30));

// Records that a cache entry was just used: `.last-used` inside a folder, .<name>.last-used
// beside a file, reached component by component without following links. A missing path is
// done; the error is "{path}: {reason}".
std::expected<void, std::string> touch_last_used(const std::filesystem::path& path);

// The folder identities a game start keeps in use (working folder first). Refreshes the
// `.last-used` markers the storage clean-up judges by.
std::expected<std::vector<FileIdentity>, LeaseError> lease_game_folders(const launch::Command& command);

// Shared leases, in the launcher home's registry, on the identities a start reported.
std::expected<std::vector<FileLock>, LeaseError> hold_leases(const std::vector<FileIdentity>& identities);

// The leases of a run of `program` for `command`: the program's folder, the game folder and
// data home of the (inner) command, each that exists, held shared in the root's registry.
std::expected<std::vector<FileLock>, LeaseError> lease_for_command(const launch::Command& command,
                                                                   const std::filesystem::path& program,
                                                                   const std::filesystem::path& lease_root);
// The leases of a server program run from the launcher home's server runtime.
std::expected<std::vector<FileLock>, LeaseError> program_leases(const std::filesystem::path& program);

}  // namespace corvane::run_leases
