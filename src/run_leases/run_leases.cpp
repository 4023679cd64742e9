#include "run_leases/run_leases.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "i18n/i18n.hpp"
#include "mod_package/game_command.hpp"
#include "backend/data_location.hpp"

namespace corvane::run_leases {

namespace fs = std::filesystem;
using platform::error_text;
using platform::Fd;

LeaseError LeaseError::io_error(int err, std::string text) {
  return {Kind::io, text.empty() ? error_text(err) : std::move(text), err};
}

LeaseError LeaseError::io_error_at(const fs::path& path, int err) {
  return io_error(err, fmt::format("{}: {}", path.string(), error_text(err)));
}

LeaseError LeaseError::busy_error(int err) {
  return {Kind::busy, error_text(err == 0 ? EWOULDBLOCK : err), err == 0 ? EWOULDBLOCK : err};
}

std::string to_string(const LeaseError& error) {
  using K = LeaseError::Kind;
  switch (error.kind) {
    case K::busy:
      return std::string(i18n::translate("A native build or cache cleanup is running. Try again when it finishes."));
    case K::unleased_user:
      return std::string(i18n::translate("An older game build can use this cache without runtime leases."));
    case K::outputs_kept:
      return std::string(
          i18n::translate("Native compilation outputs were kept because their executable completeness cannot be proven."));
    case K::unsupported_file_system:
      return i18n::format("Corvane can't use {folder}: its file system isn't supported.", {{"folder", error.detail}});
    case K::unexpected_entry:
      return i18n::format("{folder} is a link.", {{"folder", error.detail}});
    case K::supplies_native_build:
      return i18n::format("This version supplies resources to native build {build}. Remove that build first.",
                          {{"build", error.detail}});
    case K::in_use:
      return i18n::format("In use by {names}. Pick another version for it first.", {{"names", error.detail}});
    case K::io:
      return i18n::format("Could not access the native build cache: {error}", {{"error", error.detail}});
  }
  return error.detail;
}

LeaseError with_path_context(LeaseError error, const fs::path& folder) {
  if (error.kind == LeaseError::Kind::io) {
    error.detail = fmt::format("{}: {}", folder.string(), error.detail);
  } else if (error.kind == LeaseError::Kind::unsupported_file_system && error.detail.empty()) {
    error.detail = folder.string();
  }
  return error;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    drop();
    fd_ = std::move(other.fd_);
    release_by_close_ = other.release_by_close_;
    root_ = std::move(other.root_);
  }
  return *this;
}

FileLock::~FileLock() { drop(); }

void FileLock::drop() {
  if (fd_.valid() && !release_by_close_) platform::unlock(fd_.get());
  fd_.reset();
  root_.reset();
}

namespace {

LeaseError lock_failure(int err) {
  if (err == EWOULDBLOCK || err == EAGAIN) return LeaseError::busy_error(err);
  return LeaseError::io_error(err);
}

// File systems whose locks do not hold between machines or whose type says nothing.
bool network_file_system(int fd) {
  struct statfs st {};
  if (::fstatfs(fd, &st) != 0) return false;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x01021997UL:  // 9p
      return true;
    default:
      return false;
  }
}

std::expected<FileLock, LeaseError> lock_in(int dir, const std::string& name, bool exclusive, bool create,
                                            bool release_by_close, LeaseRootRef keep) {
  int flags = (exclusive ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0);
  auto fd = platform::open_file_at(dir, name, flags);
  if (!fd) {
    if (fd.error() == ELOOP || fd.error() == EISDIR) {
      return std::unexpected(LeaseError{LeaseError::Kind::unexpected_entry, name, fd.error()});
    }
    return std::unexpected(lock_failure(fd.error()));
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(LeaseError::io_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(LeaseError{LeaseError::Kind::unexpected_entry, name, 0});
  auto locked = platform::try_lock(fd->get(), exclusive);
  if (!locked) return std::unexpected(lock_failure(locked.error()));
  if (!*locked) return std::unexpected(LeaseError::busy_error());
  return FileLock(std::move(*fd), release_by_close, std::move(keep));
}

}  // namespace

std::expected<LeaseRootRef, LeaseError> open_gate(int root, bool release_by_close, bool create,
                                                  const fs::path& folder) {
  if (create && ::mkdirat(root, "run-leases", 0755) != 0 && errno != EEXIST) {
    return std::unexpected(lock_failure(errno));
  }
  auto registry = platform::open_folder_at(root, "run-leases");
  if (!registry) {
    if (registry.error() == ELOOP || registry.error() == ENOTDIR) {
      return std::unexpected(
          LeaseError{LeaseError::Kind::unexpected_entry, (folder / "run-leases").string(), registry.error()});
    }
    return std::unexpected(LeaseError::io_error(registry.error()));
  }
  auto gate = lock_in(registry->get(), "gate", false, create, release_by_close, nullptr);
  if (!gate) return std::unexpected(gate.error());
  auto result = std::make_shared<LeaseRoot>();
  result->registry_ = std::move(*registry);
  result->folder_ = folder;
  result->create_ = create;
  result->release_by_close_ = release_by_close;
  result->gate_ = std::move(*gate);
  return result;
}

std::expected<LeaseRootRef, LeaseError> open_root(const fs::path& root, bool release_by_close) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(LeaseError::io_error(ec.value(), fmt::format("{}: {}", root.string(), ec.message())));
  auto canonical = fs::canonical(root, ec);
  if (ec) return std::unexpected(LeaseError::io_error(ec.value(), fmt::format("{}: {}", root.string(), ec.message())));
  auto fd = platform::open_folder(canonical);
  if (!fd) return std::unexpected(with_path_context(LeaseError::io_error(fd.error()), canonical));
  if (network_file_system(fd->get())) {
    return std::unexpected(LeaseError{LeaseError::Kind::unsupported_file_system, root.string(), 0});
  }
  return open_gate(fd->get(), release_by_close, true, canonical);
}

std::expected<FileLock, LeaseError> open_locked_file(const LeaseRootRef& root, const std::string& name,
                                                     bool exclusive) {
  return lock_in(root->registry(), name, exclusive, root->may_create(), root->release_by_close(), root);
}

std::string lease_name(const FileIdentity& identity) {
  return digest::sha256_hex(fmt::format("{}:{}", identity.volume, identity.index));
}

std::expected<FileLock, LeaseError> lease_identity(const LeaseRootRef& root, const FileIdentity& identity,
                                                   bool exclusive) {
  return open_locked_file(root, lease_name(identity), exclusive);
}

std::expected<FileLock, LeaseError> lock_lease(const LeaseRootRef& root, int folder, bool exclusive) {
  if (network_file_system(folder)) {
    return std::unexpected(LeaseError{LeaseError::Kind::unsupported_file_system, {}, 0});
  }
  auto identity = platform::identity_of(folder);
  if (!identity) return std::unexpected(LeaseError::io_error(identity.error()));
  return lease_identity(root, *identity, exclusive);
}

std::expected<FileLock, LeaseError> publication(const LeaseRootRef& root, bool exclusive) {
  return open_locked_file(root, "publication", exclusive);
}

std::expected<InstallLock, LeaseError> acquire_install_lock() {
  auto root = open_root(data_location::launcher_home());
  if (!root) return std::unexpected(root.error());
  auto lock = publication(*root, false);
  if (!lock) return std::unexpected(lock.error());
  return InstallLock{std::move(*root), std::move(*lock)};
}

std::expected<RegistryGuard, LeaseError> open_registry_exclusively(const fs::path& root) {
  RegistryGuard guard;
  auto fd = platform::open_folder(root, false);
  if (!fd) return std::unexpected(with_path_context(LeaseError::io_error(fd.error()), root));
  auto registry = platform::open_folder_at(fd->get(), "run-leases");
  if (!registry) return std::unexpected(with_path_context(LeaseError::io_error(registry.error()), root / "run-leases"));
  auto gate = platform::open_file_at(registry->get(), "gate", O_RDWR);
  if (!gate) return std::unexpected(with_path_context(LeaseError::io_error(gate.error()), root / "run-leases" / "gate"));
  auto locked = platform::try_lock(gate->get(), true);
  if (!locked) return std::unexpected(lock_failure(locked.error()));
  if (!*locked) return std::unexpected(LeaseError::busy_error());
  guard.root = std::move(*fd);
  guard.registry = std::move(*registry);
  guard.gate = std::move(*gate);
  return guard;
}

std::expected<std::optional<launch::Command>, LeaseError> inner_game_command(const launch::Command& command) {
  auto change = command.env_change("CORVANE_LAUNCHER_GAME_COMMAND");
  if (!change || !*change) return std::nullopt;
  auto invalid = [](std::string why) { return std::unexpected(LeaseError::io_error(EINVAL, std::move(why))); };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(**change);
  } catch (const nlohmann::json::exception& e) {
    return invalid(fmt::format("CORVANE_LAUNCHER_GAME_COMMAND is not JSON: {}", e.what()));
  }
  if (!value.is_array() || value.empty()) {
    return invalid("CORVANE_LAUNCHER_GAME_COMMAND is not a list of the program and its arguments");
  }
  launch::Command inner;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string()) {
      return invalid("CORVANE_LAUNCHER_GAME_COMMAND is not a list of the program and its arguments");
    }
    if (i == 0) {
      inner.program = value[i].get<std::string>();
    } else {
      inner.args.push_back(value[i].get<std::string>());
    }
  }
  inner.working_folder = command.working_folder;
  inner.env = command.env;
  return inner;
}

std::expected<Fd, std::string> try_lock_file(const fs::path& path, std::chrono::milliseconds patience) {
  auto failed = [&](int err) { return std::unexpected(fmt::format("Could not lock {}: {}", path.string(), error_text(err))); };
  int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (raw < 0) return failed(errno);
  Fd fd(raw);
  auto& clock = corvane::clock();
  const auto deadline = clock.now() + patience;
  for (;;) {
    auto locked = platform::try_lock(fd.get(), true);
    if (!locked) return failed(locked.error());
    if (*locked) return fd;
    if (clock.now() >= deadline) {
      return std::unexpected(fmt::format("Could not lock {}: another launcher has held it for {} seconds.",
                                         path.string(),
                                         std::chrono::duration_cast<std::chrono::seconds>(patience).count()));
    }
    clock.sleep_for(std::chrono::milliseconds(50));
  }
}

std::expected<std::vector<FileLock>, LeaseError> hold_leases(const std::vector<FileIdentity>& identities) {
  std::vector<FileLock> held;
  if (identities.empty()) return held;
  auto root = open_root(data_location::launcher_home());
  if (!root) return std::unexpected(root.error());
  for (const auto& identity : identities) {
    auto lease = lease_identity(*root, identity, false);
    if (!lease) return std::unexpected(lease.error());
    held.push_back(std::move(*lease));
  }
  return held;
}

std::expected<std::vector<FileLock>, LeaseError> lease_for_command(const launch::Command& command,
                                                                   const fs::path& program,
                                                                   const fs::path& lease_root) {
  auto inner = inner_game_command(command);
  if (!inner) return std::unexpected(inner.error());
  const launch::Command& game = *inner ? **inner : command;
  auto client = mod_package::resolve_game_home(game);
  if (!client) return std::unexpected(LeaseError::io_error(EINVAL, client.error()));
  auto root = open_root(lease_root);
  if (!root) return std::unexpected(root.error());
  std::vector<fs::path> folders{program.parent_path(), client->game_dir, client->home};
  std::vector<FileLock> held;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    auto fd = platform::open_folder(folder, false);
    if (!fd) {
      if (fd.error() == ENOENT) continue;
      return std::unexpected(with_path_context(LeaseError::io_error(fd.error()), folder));
    }
    auto lease = lock_lease(*root, fd->get(), false);
    if (!lease) return std::unexpected(with_path_context(lease.error(), folder));
    held.push_back(std::move(*lease));
  }
  return held;
}

std::expected<std::vector<FileLock>, LeaseError> program_leases(const fs::path& program) {
  launch::Command command;
  command.program = program;
  command.working_folder = program.parent_path();
  return lease_for_command(command, program, data_location::launcher_home());
}

}  // namespace corvane::run_leases
