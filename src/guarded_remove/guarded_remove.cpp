#include "guarded_remove/guarded_remove.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/paths.hpp"
#include "backend/versions.hpp"
#include "corvane/base/files.hpp"
#include "corvane/platform/process.hpp"
#include "native_mods/cache_folders.hpp"
#include "backend/data_location.hpp"

namespace corvane::guarded_remove {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Fd;
using K = LeaseError::Kind;

namespace {

// A build's native-mod record is a few lines; anything near this is not ours.
constexpr std::uint64_t native_mods_record_limit = 1 << 20;

LeaseError io(const fs::path& path, int err) { return LeaseError::io_error_at(path, err); }

LeaseError unexpected_entry(const fs::path& path) { return LeaseError{K::unexpected_entry, path.string(), 0}; }

bool is_link_error(int err) { return err == ELOOP || err == ENOTDIR; }

std::atomic<std::uint64_t> aside_counter{0};

// The `base` of a native build's record in its version folder, when it is one.
std::optional<std::string> native_build_base(const fs::path& version_folder) {
  auto text = files::read(version_folder / "native-mods.json", native_mods_record_limit);
  if (!text) return std::nullopt;
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("base") || !doc["base"].is_string()) return std::nullopt;
  return doc["base"].get<std::string>();
}

}  // namespace

std::expected<void, LeaseError> remove_under_root(const run_leases::LeaseRootRef& registry, const fs::path& target,
                                                  const Test& test) {
  const fs::path& root = registry->folder();
  auto rel = backend::path_below(target.lexically_normal(), root);
  if (!rel || rel->empty() || !rel->has_filename()) return std::unexpected(unexpected_entry(target));
  auto root_fd = platform::open_folder(root);
  if (!root_fd) return std::unexpected(io(root, root_fd.error()));
  auto parent = platform::open_folder_at(root_fd->get(), rel->parent_path());
  if (!parent) {
    if (is_link_error(parent.error())) return std::unexpected(unexpected_entry(target.parent_path()));
    return std::unexpected(io(target.parent_path(), parent.error()));
  }
  const std::string name = rel->filename().string();

  auto kind = platform::entry_kind_at(parent->get(), name);
  if (!kind) return std::unexpected(io(target, kind.error()));
  if (*kind == EntryKind::missing) return std::unexpected(io(target, ENOENT));
  const bool is_folder = *kind == EntryKind::folder;
  Fd target_fd;
  platform::FileIdentity identity;
  if (is_folder) {
    auto fd = platform::open_folder_at(parent->get(), name);
    if (!fd) return std::unexpected(is_link_error(fd.error()) ? unexpected_entry(target) : io(target, fd.error()));
    target_fd = std::move(*fd);
    auto id = platform::identity_of(target_fd.get());
    if (!id) return std::unexpected(io(target, id.error()));
    identity = *id;
  } else {
    auto id = platform::identity_at(parent->get(), name);
    if (!id) return std::unexpected(io(target, id.error()));
    identity = *id;
  }

  auto publication = run_leases::publication(registry, true);
  if (!publication) return std::unexpected(publication.error());
  auto lease = run_leases::lease_identity(registry, identity, true);
  if (!lease) return std::unexpected(lease.error());

  // The target must still be what we locked: a swap between the two openings is refused.
  {
    struct stat st {};
    if (::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(io(target, errno));
    platform::FileIdentity again{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (again != identity || S_ISDIR(st.st_mode) != is_folder) return std::unexpected(unexpected_entry(target));
  }

  if (auto verdict = test(is_folder ? target_fd.get() : parent->get(), is_folder); !verdict) {
    return std::unexpected(verdict.error());
  }

  if (is_folder && ::unlinkat(target_fd.get(), ".installed", 0) != 0 && errno != ENOENT) {
    return std::unexpected(io(target / ".installed", errno));
  }
  target_fd.reset();
  const std::string aside =
      fmt::format(".trash-{}-{}", platform::current_process_id(), aside_counter.fetch_add(1));
  if (::renameat(parent->get(), name.c_str(), parent->get(), aside.c_str()) != 0) {
    return std::unexpected(io(target, errno));
  }
  auto removed = platform::remove_tree_at(parent->get(), aside);
  if (!removed) return std::unexpected(io(target.parent_path() / removed.error().path, removed.error().code));
  return {};
}

namespace {

// One folder on the way down: its handle (closed again once the chain gets long) and the
// sub-folders still to visit, kept by name so a wide tree cannot exhaust the open files.
struct LockFrame {
  std::string name;
  Fd handle;
  std::vector<std::string> pending;
};

// Handles held along the chain; a deeper tree reopens an older folder by name from the
// nearest held one when the walk comes back to it.
constexpr std::size_t held_handles = 128;

// Lists one open folder: true when it holds a lock file; its sub-folders go to `pending`.
std::expected<bool, LeaseError> list_for_locks(int handle, bool links_allowed, std::vector<std::string>& pending) {
  auto names = platform::list_names(handle);
  if (!names) return std::unexpected(LeaseError::io_error(names.error()));
  for (auto& name : *names) {
    if (native_mods::is_cargo_lock_file(name)) return true;
    auto kind = platform::entry_kind_at(handle, name);
    if (!kind) return std::unexpected(LeaseError::io_error(kind.error()));
    if (*kind == EntryKind::folder) {
      pending.push_back(std::move(name));
    } else if (*kind == EntryKind::link && !links_allowed) {
      return std::unexpected(LeaseError{K::unexpected_entry, name, 0});
    }
  }
  return false;
}

// The handle of frame `index`, reopened by name from the nearest held one when closed.
std::expected<int, LeaseError> frame_handle(std::vector<LockFrame>& frames, std::size_t index) {
  if (frames[index].handle.valid()) return frames[index].handle.get();
  std::size_t from = index;
  while (!frames[from].handle.valid()) --from;  // frame 0 is never closed
  fs::path rest;
  for (std::size_t i = from + 1; i <= index; ++i) rest /= frames[i].name;
  auto opened = platform::open_folder_at(frames[from].handle.get(), rest);
  if (!opened) return std::unexpected(LeaseError::io_error(opened.error()));
  frames[index].handle = std::move(*opened);
  return frames[index].handle.get();
}

}  // namespace

std::expected<bool, LeaseError> find_build_lock(int folder, bool links_allowed) {
  // Depth first, each folder opened once below its parent's handle: no recursion, and no
  // reopening from the top, which made very deep trees quadratic.
  std::vector<LockFrame> frames;
  {
    auto top = platform::open_folder_at(folder, fs::path());
    if (!top) return std::unexpected(LeaseError::io_error(top.error()));
    frames.push_back({std::string(), std::move(*top), {}});
  }
  if (auto found = list_for_locks(frames[0].handle.get(), links_allowed, frames[0].pending); !found || *found) {
    return found;
  }
  while (!frames.empty()) {
    if (frames.back().pending.empty()) {
      frames.pop_back();
      continue;
    }
    std::string name = std::move(frames.back().pending.back());
    frames.back().pending.pop_back();
    auto parent = frame_handle(frames, frames.size() - 1);
    if (!parent) return std::unexpected(parent.error());
    auto opened = platform::open_folder_at(*parent, name);
    if (!opened) return std::unexpected(LeaseError::io_error(opened.error()));
    LockFrame frame{std::move(name), std::move(*opened), {}};
    if (auto found = list_for_locks(frame.handle.get(), links_allowed, frame.pending); !found || *found) return found;
    frames.push_back(std::move(frame));
    if (frames.size() > held_handles + 1) frames[frames.size() - 1 - held_handles].handle.reset();
  }
  return false;
}

namespace {

std::expected<void, LeaseError> class_answer(const fs::path& target, bool version) {
  auto cls = native_mods::api::build_targets(target);
  if (!cls) return std::unexpected(cls.error());
  switch (*cls) {
    case 1:
      return std::unexpected(LeaseError{K::unleased_user, {}, 0});
    case 4:
      return std::unexpected(LeaseError{K::outputs_kept, {}, 0});
    case 2:
      if (!version) return std::unexpected(LeaseError{K::unleased_user, {}, 0});
      return {};
    default:
      return {};
  }
}

std::expected<void, LeaseError> lock_check(int handle, bool is_folder, bool links_allowed) {
  if (!is_folder) return {};
  auto found = find_build_lock(handle, links_allowed);
  if (!found) return std::unexpected(found.error());
  if (*found) return std::unexpected(LeaseError{K::outputs_kept, {}, 0});
  return {};
}

}  // namespace

std::optional<std::string> build_using_base(const std::string& tag) {
  const fs::path versions = data_location::launcher_home() / "versions";
  for (const auto& installed : backend::installed_versions()) {
    auto base = native_build_base(versions / installed);
    if (base && *base == tag) return installed;
  }
  return std::nullopt;
}

std::expected<void, LeaseError> version_folder_test(const VersionContext& context, int handle, bool is_folder) {
  if (auto answer = class_answer(context.target, true); !answer) return answer;
  if (auto user = build_using_base(context.tag)) return std::unexpected(LeaseError{K::supplies_native_build, *user, 0});
  return lock_check(handle, is_folder, false);
}

std::expected<void, LeaseError> cache_folder_test(const CleanupContext& context, int handle, bool is_folder) {
  if (auto answer = class_answer(context.target, false); !answer) return answer;
  return lock_check(handle, is_folder, context.links_allowed);
}

namespace {

// Finds the launcher root, moves the target onto its real path, opens the registry and
// hands over to the removal.
std::expected<void, LeaseError> prepare_and_remove(fs::path target, const std::function<Test(const fs::path&)>& make_test) {
  const fs::path r = data_location::launcher_home();
  struct stat st {};
  if (::lstat(r.c_str(), &st) != 0) {
    if (errno == EWOULDBLOCK) return std::unexpected(LeaseError::busy_error(errno));
    if (errno != ENOENT) return std::unexpected(io(r, errno));
  } else if (!S_ISDIR(st.st_mode)) {
    return std::unexpected(unexpected_entry(r));
  }
  std::error_code ec;
  const fs::path c = fs::canonical(r, ec);
  if (ec) return std::unexpected(LeaseError::io_error(ec.value(), fmt::format("{}: {}", r.string(), ec.message())));
  if (auto rest = backend::path_below(target.lexically_normal(), r.lexically_normal()); rest && r.lexically_normal() != c) {
    target = c / *rest;
  }
  auto registry = run_leases::open_root(c, true);
  if (!registry) {
    auto error = registry.error();
    if (error.kind == K::unsupported_file_system) error.detail = r.string();
    return std::unexpected(error);
  }
  return remove_under_root(*registry, target, make_test(target));
}

}  // namespace

std::expected<void, LeaseError> version_folder(const fs::path& folder, const std::string& tag) {
  return prepare_and_remove(folder, [&](const fs::path& target) -> Test {
    VersionContext context{target, tag};
    return [context](int handle, bool is_folder) { return version_folder_test(context, handle, is_folder); };
  });
}

std::expected<void, LeaseError> cache_folder(const fs::path& target, bool links_allowed,
                                             const std::optional<fs::path>& lease_folder) {
  run_leases::FileLock lease;
  std::error_code ec;
  if (lease_folder && fs::is_directory(*lease_folder, ec)) {
    auto fd = platform::open_folder(*lease_folder, false);
    if (!fd) return std::unexpected(io(*lease_folder, fd.error()));
    auto registry = run_leases::open_root(data_location::launcher_home(), false);
    if (!registry) return std::unexpected(registry.error());
    auto held = run_leases::lock_lease(*registry, fd->get(), true);
    if (!held) {
      auto error = held.error();
      if (error.kind == K::unsupported_file_system) error.detail = lease_folder->string();
      if (error.kind == K::unexpected_entry) error.detail = lease_folder->string();
      return std::unexpected(error);
    }
    lease = std::move(*held);
  }
  auto result = prepare_and_remove(target, [&](const fs::path& rewritten) -> Test {
    CleanupContext context{rewritten, links_allowed};
    return [context](int handle, bool is_folder) { return cache_folder_test(context, handle, is_folder); };
  });
  lease.drop();
  return result;
}

}  // namespace corvane::guarded_remove
