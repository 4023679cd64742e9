#include "cache_cleanup/cache_cleanup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>

#include "corvane/base/clock.hpp"
#include "corvane/platform/process.hpp"
#include "native_mods/cache_folders.hpp"

namespace corvane::cache_cleanup {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Fd;
using K = LeaseError::Kind;

namespace {

std::atomic<std::uint64_t> move_counter{0};

LeaseError io(const fs::path& path, int err) { return LeaseError::io_error_at(path, err); }

LeaseError with_path(LeaseError error, const fs::path& path) {
  return error.kind == K::io ? run_leases::with_path_context(std::move(error), path) : error;
}

bool is_link_error(int err) { return err == ELOOP || err == ENOTDIR; }

// Moves one regular file aside and deletes it there.
std::expected<void, LeaseError> move_and_delete(int folder, const std::string& name, int holding,
                                                const fs::path& shown) {
  const std::string aside = aside_name();
  if (::renameat(folder, name.c_str(), holding, aside.c_str()) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(io(shown, errno));
  }
  if (::unlinkat(holding, aside.c_str(), 0) != 0) return std::unexpected(io(shown, errno));
  return {};
}

}  // namespace

std::string aside_name() {
  auto since_epoch = corvane::clock().wall_now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return fmt::format(".trash-{}-{}-{}", platform::current_process_id(), nanos < 0 ? 0 : nanos,
                     move_counter.fetch_add(1));
}

std::expected<std::vector<fs::path>, LeaseError> list_files(int target, const fs::path& target_path) {
  // Folders still to list are kept by name, not by handle, so a wide tree cannot run out of
  // open files; each is reopened below the target without following links.
  std::vector<fs::path> files;
  std::vector<fs::path> stack{fs::path()};
  while (!stack.empty()) {
    struct {
      Fd fd;
      fs::path relative;
    } current{{}, std::move(stack.back())};
    stack.pop_back();
    const fs::path shown = target_path / current.relative;
    auto opened = platform::open_folder_at(target, current.relative);
    if (!opened) {
      if (is_link_error(opened.error())) return std::unexpected(LeaseError{K::unexpected_entry, shown.string(), 0});
      return std::unexpected(io(shown, opened.error()));
    }
    current.fd = std::move(*opened);
    // A running build in this folder stops the listing; the locks are let go at once.
    if (auto locks = native_mods::cargo_lock_files(current.fd.get(), shown); !locks) {
      return std::unexpected(with_path(locks.error(), shown));
    }
    auto names = platform::list_names(current.fd.get());
    if (!names) return std::unexpected(io(shown, names.error()));
    for (const auto& name : *names) {
      if (native_mods::is_cargo_lock_file(name)) continue;
      auto kind = platform::entry_kind_at(current.fd.get(), name);
      if (!kind) return std::unexpected(io(shown / name, kind.error()));
      switch (*kind) {
        case EntryKind::missing:
          break;
        case EntryKind::file:
          files.push_back(current.relative / name);
          break;
        case EntryKind::folder:
          stack.push_back(current.relative / name);
          break;
        case EntryKind::link:
        case EntryKind::other:
          return std::unexpected(LeaseError{K::unexpected_entry, (shown / name).string(), 0});
      }
    }
  }
  return files;
}

std::expected<void, LeaseError> remove_files(int root, const fs::path& root_path, const std::vector<fs::path>& files,
                                             int holding) {
  for (const auto& file : files) {
    std::vector<Fd> locks;
    auto dup = platform::open_folder_at(root, ".");
    if (!dup) return std::unexpected(io(root_path, dup.error()));
    Fd folder = std::move(*dup);
    fs::path walked = root_path;
    auto take_locks = [&]() -> std::expected<void, LeaseError> {
      auto held = native_mods::cargo_lock_files(folder.get(), walked);
      if (!held) return std::unexpected(with_path(held.error(), walked));
      for (auto& fd : *held) locks.push_back(std::move(fd));
      return {};
    };
    if (auto t = take_locks(); !t) return t;
    bool gone = false;
    for (const auto& part : file.parent_path()) {
      walked /= part;
      auto next = platform::open_folder_at(folder.get(), part);
      if (!next) {
        if (next.error() == ENOENT) {
          gone = true;
          break;
        }
        if (is_link_error(next.error())) return std::unexpected(LeaseError{K::unexpected_entry, walked.string(), 0});
        return std::unexpected(io(walked, next.error()));
      }
      folder = std::move(*next);
      if (auto t = take_locks(); !t) return t;
    }
    if (gone) continue;
    const std::string name = file.filename().string();
    auto kind = platform::entry_kind_at(folder.get(), name);
    if (!kind) return std::unexpected(io(root_path / file, kind.error()));
    if (*kind != EntryKind::file) continue;  // gone, or no longer a plain file: left alone
    if (auto moved = move_and_delete(folder.get(), name, holding, root_path / file); !moved) return moved;
  }
  return {};
}

std::expected<void, LeaseError> remove_entry(int root, const fs::path& root_path, const std::string& name,
                                             int holding) {
  auto kind = platform::entry_kind_at(root, name);
  if (!kind) return std::unexpected(io(root_path / name, kind.error()));
  switch (*kind) {
    case EntryKind::missing:
      return {};
    case EntryKind::folder: {
      auto target = platform::open_folder_at(root, name);
      if (!target) {
        if (is_link_error(target.error())) return std::unexpected(LeaseError{K::unexpected_entry, (root_path / name).string(), 0});
        return std::unexpected(io(root_path / name, target.error()));
      }
      auto files = list_files(target->get(), root_path / name);
      if (!files) return std::unexpected(files.error());
      for (auto& file : *files) file = fs::path(name) / file;
      return remove_files(root, root_path, *files, holding);
    }
    default:
      return move_and_delete(root, name, holding, root_path / name);
  }
}

}  // namespace corvane::cache_cleanup
