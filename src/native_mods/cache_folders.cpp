#include "native_mods/cache_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fmt/format.h>

namespace corvane::native_mods {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Fd;
using run_leases::LeaseError;

bool is_cargo_lock_file(const fs::path& path) {
  auto it = path.begin();
  if (it == path.end()) return false;
  fs::path first = *it;
  if (++it != path.end()) return false;
  static constexpr std::array kNames{".cargo-lock", ".package-cache", ".package-cache-mutate", ".build.lock"};
  for (const char* name : kNames) {
    if (first == name) return true;
  }
  return false;
}

std::expected<std::vector<Fd>, LeaseError> cargo_lock_files(int folder, const fs::path& path) {
  auto named_target = [](const fs::path& p) { return p.filename() == "target"; };
  fs::path clean = path.lexically_normal();
  if (!clean.has_filename()) clean = clean.parent_path();
  bool build_folder = named_target(clean) || named_target(clean.parent_path()) ||
                      named_target(clean.parent_path().parent_path());
  auto exists = [&](const char* name) -> std::expected<bool, LeaseError> {
    auto kind = platform::entry_kind_at(folder, name);
    if (!kind) return std::unexpected(LeaseError::io_error(kind.error()));
    return *kind != EntryKind::missing;
  };

  std::vector<const char*> take;
  if (path.empty()) {
    take = {".cargo-lock", ".package-cache", ".package-cache-mutate"};
  } else {
    auto lock = exists(".cargo-lock");
    if (!lock) return std::unexpected(lock.error());
    if (build_folder || *lock) take.push_back(".cargo-lock");
    auto cache = exists(".package-cache");
    if (!cache) return std::unexpected(cache.error());
    bool pair = *cache;
    if (!pair) {
      auto mutate = exists(".package-cache-mutate");
      if (!mutate) return std::unexpected(mutate.error());
      pair = *mutate;
    }
    if (pair) {
      take.push_back(".package-cache");
      take.push_back(".package-cache-mutate");
    }
  }

  std::vector<Fd> held;  // released on every early return
  for (const char* name : take) {
    auto fd = platform::open_file_at(folder, name, O_RDWR | O_CREAT);
    if (!fd) return std::unexpected(LeaseError::io_error(fd.error()));
    auto locked = platform::try_lock(fd->get(), true);
    if (!locked) return std::unexpected(LeaseError::io_error(locked.error()));
    if (!*locked) return std::unexpected(LeaseError::busy_error());
    held.push_back(std::move(*fd));
  }
  return held;
}

namespace api {

std::expected<int, LeaseError> build_targets(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return 1;
    return std::unexpected(LeaseError::io_error(errno));
  }
  return 0;
}

}  // namespace api

}  // namespace corvane::native_mods
