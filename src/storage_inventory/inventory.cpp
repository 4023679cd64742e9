#include "storage_inventory/inventory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "backend/data_location.hpp"
#include "backend/paths.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/platform/process.hpp"
#include "guarded_remove/guarded_remove.hpp"
#include "i18n/i18n.hpp"
#include "instances/store.hpp"
#include "native_mods/build_log.hpp"
#include "native_mods/cache_folders.hpp"

namespace corvane::storage {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Fd;
using K = StorageError::Kind;
using Time = std::chrono::system_clock::time_point;

namespace {

constexpr std::array<std::string_view, category_count> json_names{"build-files", "prebuilt-games",
                                                                  "spare-game-builds", "rust-compiler",
                                                                  "other-caches"};
constexpr std::array<std::string_view, category_count> labels{"Build files", "Prebuilt games", "Spare game builds",
                                                              "Rust compiler", "Other caches"};

}  // namespace

std::string_view json_name(StorageCategory category) { return json_names[static_cast<std::size_t>(category)]; }
std::string_view label(StorageCategory category) { return labels[static_cast<std::size_t>(category)]; }
std::optional<StorageCategory> category_from_json(std::string_view name) {
  for (std::size_t i = 0; i < category_count; ++i) {
    if (json_names[i] == name) return static_cast<StorageCategory>(i);
  }
  return std::nullopt;
}

namespace inventory {

namespace {

struct IdentityHash {
  std::size_t operator()(const platform::FileIdentity& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.index * 0x9E3779B97F4A7C15ull ^ id.volume);
  }
};
// A counted set: each file (volume, index) adds its bytes once.
using IdentitySet = std::unordered_set<platform::FileIdentity, IdentityHash>;

StorageError io(const fs::path& path, int err) { return StorageError::io_error_at(path, err); }
StorageError link(const fs::path& path) { return StorageError{K::unexpected_entry, path.string(), 0}; }
bool is_link_error(int err) { return err == ELOOP || err == ENOTDIR; }

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t allocated(const struct stat& st) {
  return st.st_blocks < 0 ? 0 : static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

platform::FileIdentity identity(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The relative path's plain components; "..", a root or an empty path give none.
std::optional<std::vector<std::string>> components(const fs::path& relative) {
  std::vector<std::string> out;
  if (relative.has_root_path()) return std::nullopt;
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    out.push_back(name);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Opens the folders of `parts` (all of them) below `dir`, refusing links. A missing folder is
// reported as ENOENT.
std::expected<Fd, int> open_chain(int dir, const std::vector<std::string>& parts, std::size_t count) {
  Fd current(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) return std::unexpected(errno);
  for (std::size_t i = 0; i < count; ++i) {
    int fd = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    current = Fd(fd);
  }
  return current;
}

// Opens a root folder: every component from "/" on must be a real folder. A missing folder
// gives a root without a handle.
std::expected<CacheRootRef, StorageError> open_root_no_links(const fs::path& path) {
  auto root = std::make_shared<CacheRoot>();
  root->path = path;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
  Fd top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid()) return std::unexpected(io("/", errno));
  auto opened = platform::open_folder_at(top.get(), absolute.relative_path());
  if (!opened) {
    if (opened.error() == ENOENT) return root;
    if (is_link_error(opened.error())) return std::unexpected(link(path));
    if (opened.error() == EWOULDBLOCK) return std::unexpected(StorageError::busy_error());
    return std::unexpected(io(path, opened.error()));
  }
  root->handle = std::make_shared<Fd>(std::move(*opened));
  return root;
}

// A folder that must be a real folder: absent, present, or the error.
std::expected<bool, StorageError> check_folder(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    if (errno == EWOULDBLOCK) return std::unexpected(StorageError::busy_error());
    return std::unexpected(io(path, errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(link(path));
  return true;
}

std::expected<std::vector<std::string>, StorageError> list_folder(const fs::path& path) {
  auto fd = platform::open_folder(path);
  if (!fd) return std::unexpected(is_link_error(fd.error()) ? link(path) : io(path, fd.error()));
  auto names = platform::list_names(fd->get());
  if (!names) return std::unexpected(io(path, names.error()));
  return std::move(*names);
}

// Records one object of a measurement; false when it was counted before.
bool count_once(IdentitySet& seen, Usage& out, const struct stat& st) {
  if (!seen.insert(identity(st)).second) return false;
  out.push_back({identity(st), allocated(st)});
  return true;
}

// Opens the folder `relative` (components joined by "/") below `top`, refusing a link at
// any step: openat2 with RESOLVE_NO_SYMLINKS a few kilobytes at a time, so neither a
// folder swapped for a link nor a path longer than PATH_MAX stops or misleads the walk.
// Opens the folder `relative` (components joined by "/") below `top`, refusing a link at
// any step: openat2 with RESOLVE_NO_SYMLINKS a few kilobytes at a time, so neither a
// folder swapped for a link nor a path longer than PATH_MAX stops or misleads the walk.
// Gives a raw descriptor for a directory stream to own.
std::expected<int, int> open_below(int top, const std::string& relative) {
  if (relative.empty()) {
    const int fd = ::fcntl(top, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    return fd;
  }
  constexpr std::size_t chunk = 2048;
  Fd held;  // the folder reached so far, when past the first chunk
  std::size_t start = 0;
  for (;;) {
    std::size_t end = relative.size();
    if (end - start > chunk) {
      end = relative.rfind('/', start + chunk);
      if (end == std::string::npos || end <= start) end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
    }
    const std::string part = relative.substr(start, end - start);
    const int from = held.valid() ? held.get() : top;
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, from, part.c_str(), &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) {
      auto slow = platform::open_folder_at(from, part);
      if (!slow) return std::unexpected(slow.error());
      fd = ::fcntl(slow->get(), F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0) return std::unexpected(errno);
    if (end >= relative.size()) return static_cast<int>(fd);
    held = Fd(static_cast<int>(fd));
    start = end + 1;
  }
}

// Walks the folder open as `top` (already counted) with its own stack of relative paths:
// no recursion, every folder opened below `top` without following links.
std::expected<void, StorageError> measure_tree(int top, const fs::path& full, bool tolerates_links,
                                               IdentitySet& seen, Usage& out) {
  std::vector<std::string> stack{std::string()};
  while (!stack.empty()) {
    const std::string relative = std::move(stack.back());
    stack.pop_back();
    auto opened = open_below(top, relative);
    if (!opened) {
      if (opened.error() == ENOENT) continue;
      return std::unexpected(is_link_error(opened.error()) ? link(full / relative) : io(full / relative, opened.error()));
    }
    const int fd = *opened;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int err = errno;
      ::close(fd);
      return std::unexpected(io(full / relative, err));
    }
    errno = 0;
    while (struct dirent* child = ::readdir(dir)) {
      const std::string_view view = child->d_name;
      if (view == "." || view == "..") continue;
      const std::string name(view);
      struct stat st {};
      if (::fstatat(::dirfd(dir), child->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        int err = errno;
        ::closedir(dir);
        return std::unexpected(io(full / relative / name, err));
      }
      if (S_ISLNK(st.st_mode)) {
        if (tolerates_links) continue;
        ::closedir(dir);
        return std::unexpected(link(full / relative / name));
      }
      if (!count_once(seen, out, st)) continue;
      if (S_ISDIR(st.st_mode)) stack.push_back(relative.empty() ? name : relative + "/" + name);
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) return std::unexpected(io(full / relative, err));
  }
  return {};
}

std::expected<Usage, StorageError> measure_with(const CacheEntry& entry, IdentitySet& seen) {
  Usage out;
  if (!entry.root || !entry.root->handle) return out;
  auto parts = components(entry.relative_path);
  if (!parts) return std::unexpected(link(entry.relative_path));
  auto parent = open_chain(entry.root->handle->get(), *parts, parts->size() - 1);
  if (!parent) {
    if (parent.error() == ENOENT) return out;
    return std::unexpected(is_link_error(parent.error()) ? link(entry.full_path.parent_path())
                                                         : io(entry.full_path.parent_path(), parent.error()));
  }
  const std::string& name = parts->back();
  struct stat st {};
  if (::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return out;
    return std::unexpected(io(entry.full_path, errno));
  }
  if (S_ISLNK(st.st_mode)) {
    if (entry.tolerates_links) return out;
    return std::unexpected(link(entry.full_path));
  }
  if (!count_once(seen, out, st) || !S_ISDIR(st.st_mode)) return out;
  int fd = ::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return out;
    return std::unexpected(is_link_error(errno) ? link(entry.full_path) : io(entry.full_path, errno));
  }
  Fd folder(fd);
  if (auto walked = measure_tree(folder.get(), entry.full_path, entry.tolerates_links, seen, out); !walked) {
    return std::unexpected(walked.error());
  }
  return out;
}

std::uint64_t sum_usage(const std::vector<const Usage*>& lists) {
  std::size_t count = 0, filled = 0;
  for (const Usage* list : lists) {
    count += list->size();
    filled += list->empty() ? 0 : 1;
  }
  std::uint64_t total = 0;
  // One measurement never lists a file twice: a single list needs no set.
  if (filled <= 1) {
    for (const Usage* list : lists) {
      for (const auto& file : *list) total = add_saturating(total, file.bytes);
    }
    return total;
  }
  IdentitySet seen;
  seen.reserve(count);
  for (const Usage* list : lists) {
    for (const auto& file : *list) {
      if (seen.insert(file.identity).second) total = add_saturating(total, file.bytes);
    }
  }
  return total;
}

bool prefix_of(const fs::path& a, const fs::path& b) { return backend::path_within(b, a); }

}  // namespace

// ---- the build root ------------------------------------------------------------------

std::expected<NativeRootLock, StorageError> open_native_root_at(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(StorageError::io_error(ec.value(), fmt::format("{}: {}", root.string(), ec.message())));
  if (auto kind = check_folder(root); !kind) return std::unexpected(kind.error());
  const fs::path canonical = fs::canonical(root, ec);
  if (ec) return std::unexpected(StorageError::io_error(ec.value(), fmt::format("{}: {}", root.string(), ec.message())));
  auto opened = open_root_no_links(canonical);
  if (!opened) return std::unexpected(opened.error());
  if (!(*opened)->handle) return std::unexpected(io(canonical, ENOENT));
  auto lock_fd = platform::open_file_at((*opened)->handle->get(), ".build.lock", O_RDWR | O_CREAT | O_CLOEXEC);
  if (!lock_fd) {
    return std::unexpected(is_link_error(lock_fd.error()) ? link(canonical / ".build.lock")
                                                          : io(canonical / ".build.lock", lock_fd.error()));
  }
  auto locked = platform::try_lock(lock_fd->get(), true);
  if (!locked) return std::unexpected(io(canonical / ".build.lock", locked.error()));
  if (!*locked) return std::unexpected(StorageError::busy_error());
  NativeRootLock result;
  result.path = canonical;
  result.lock = std::make_shared<Fd>(std::move(*lock_fd));
  result.handle = (*opened)->handle;
  return result;
}

std::expected<NativeRootLock, StorageError> open_native_root() { return open_native_root_at(backend::toolchain_safe_root()); }

// ---- texts -----------------------------------------------------------------------------

namespace {

bool override_in_force() {
  for (const char* name : {"CORVANE_LAUNCHER_HOME", "CORVANE_HOME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Compared component by component: repeated or trailing separators and "." do not matter.
fs::path plain_components(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    out /= part;
  }
  return out;
}

bool is_launcher_home(const fs::path& path) {
  return plain_components(path) == plain_components(data_location::launcher_home());
}

}  // namespace

std::string error_text(StorageError error) {
  if (error.kind == K::unexpected_entry) {
    const fs::path path = error.detail;
    struct stat st {};
    const bool is_link = ::lstat(plain_components(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (is_link && !path.empty() && is_launcher_home(path)) {
      const std::string folder = backend::strip_verbatim_prefix(path).string();
      if (override_in_force()) {
        return i18n::format("{folder} is a link. Set CORVANE_LAUNCHER_HOME to the real folder.", {{"folder", folder}});
      }
      return i18n::format(
          "{folder} is a link. In Settings > About > Data folder, choose Use real folder. Your files stay in place.",
          {{"folder", folder}});
    }
    return i18n::format("Refusing native cache cleanup at an unexpected file or link: {path}",
                        {{"path", error.detail}});
  }
  if (error.kind == K::unsupported_file_system) {
    if (error.detail.empty()) {
      return std::string(i18n::translate(
          "A folder Corvane uses is on a file system it doesn't support. Keep the launcher's data and game folders on "
          "a local drive."));
    }
    const fs::path path = error.detail;
    const std::string folder = backend::strip_verbatim_prefix(path).string();
    if (is_launcher_home(path)) {
      if (override_in_force()) {
        return i18n::format(
            "Corvane can't use {folder}: its file system isn't supported. Set CORVANE_LAUNCHER_HOME to a folder on a "
            "local drive.",
            {{"folder", folder}});
      }
      return i18n::format(
          "Corvane can't use {folder}: its file system isn't supported. Move the launcher's data to a local drive in "
          "Settings > About > Data folder.",
          {{"folder", folder}});
    }
    return i18n::format("Corvane can't use {folder}: its file system isn't supported. It must be on a local drive.",
                        {{"folder", folder}});
  }
  return run_leases::to_string(error);
}

// ---- entries ---------------------------------------------------------------------------

std::expected<CacheEntry, StorageError> make_entry(const CacheRootRef& root, const fs::path& relative,
                                                   StorageCategory category) {
  auto parts = components(relative);
  if (!parts) return std::unexpected(link(relative));
  fs::path so_far = root->path;
  bool missing = false;
  for (const auto& part : *parts) {
    so_far /= part;
    if (missing) continue;
    struct stat st {};
    if (::lstat(so_far.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        missing = true;
        continue;
      }
      if (errno == ENOTDIR) return std::unexpected(link(so_far.parent_path()));
      return std::unexpected(io(so_far, errno));
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(link(so_far));
  }
  CacheEntry entry;
  entry.relative_path = relative;
  entry.full_path = so_far;
  entry.root = root;
  entry.category = category;
  return entry;
}

bool is_marker_name(std::string_view name) {
  constexpr std::string_view suffix = ".last-used";
  if (name == suffix) return true;
  return name.size() >= 10 && name.starts_with('.') && name.ends_with(suffix);
}

std::expected<Usage, StorageError> measure_entry(const CacheEntry& entry) {
  IdentitySet seen;
  return measure_with(entry, seen);
}

std::expected<std::vector<Usage>, StorageError> measure_all(const std::vector<CacheEntry>& entries) {
  std::vector<Usage> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) {
    auto usage = measure_entry(entry);
    if (!usage) return std::unexpected(usage.error());
    out.push_back(std::move(*usage));
  }
  return out;
}

std::uint64_t category_bytes(const std::vector<CacheEntry>& entries, const std::vector<Usage>& usage,
                             StorageCategory category) {
  std::vector<const Usage*> lists;
  for (std::size_t i = 0; i < std::min(entries.size(), usage.size()); ++i) {
    if (entries[i].category == category) lists.push_back(&usage[i]);
  }
  return sum_usage(lists);
}

std::uint64_t total_bytes(const std::vector<Usage>& usage) {
  std::vector<const Usage*> lists;
  for (const auto& list : usage) lists.push_back(&list);
  return sum_usage(lists);
}

std::uint64_t usage_bytes(const Usage& usage) { return sum_usage({&usage}); }

std::expected<void, StorageError> update_usage_after_removal(const std::vector<CacheEntry>& entries,
                                                             std::vector<Usage>& usage, std::size_t removed) {
  const fs::path& gone = entries.at(removed).full_path;
  for (std::size_t i = 0; i < std::min(entries.size(), usage.size()); ++i) {
    if (!prefix_of(gone, entries[i].full_path) && !prefix_of(entries[i].full_path, gone)) continue;
    auto again = measure_entry(entries[i]);
    if (!again) return std::unexpected(again.error());
    usage[i] = std::move(*again);
  }
  return {};
}

std::expected<std::optional<Time>, StorageError> last_used(const CacheEntry& entry) {
  if (!entry.root || !entry.root->handle) return std::nullopt;
  struct stat st {};
  if (::lstat(entry.full_path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(io(entry.full_path, errno));
  }
  if (S_ISLNK(st.st_mode)) return std::unexpected(link(entry.full_path));
  auto parts = components(entry.relative_path);
  if (!parts) return std::nullopt;
  std::string marker = ".last-used";
  std::size_t depth = parts->size();
  fs::path marker_path = entry.full_path / marker;
  if (!S_ISDIR(st.st_mode)) {
    marker = "." + parts->back() + ".last-used";
    depth -= 1;
    marker_path = entry.full_path.parent_path() / marker;
  }
  auto folder = open_chain(entry.root->handle->get(), *parts, depth);
  if (!folder) return std::unexpected(is_link_error(folder.error()) ? link(entry.full_path) : io(entry.full_path, folder.error()));
  int fd = ::openat(folder->get(), marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return std::unexpected(io(marker_path, errno));
  }
  struct stat ms {};
  if (::fstatat(folder->get(), marker.c_str(), &ms, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(io(marker_path, errno));
  if (!S_ISREG(ms.st_mode)) return std::unexpected(link(marker_path));
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(ms.st_mtim.tv_sec) +
                                                        std::chrono::nanoseconds(ms.st_mtim.tv_nsec)));
}

// ---- removal ---------------------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> aside_counter{0};

// The version an instance plays: its own, else the selected one. None when it cannot be told.
std::optional<std::string> played_version(const instances::Instance& instance, const Settings& settings) {
  if (instance.version) return instance.version;
  return settings.selected;
}

}  // namespace

std::expected<std::set<std::string>, std::string> versions_instances_play(bool& unknown) {
  auto all = instances::load_all_checked();
  if (!all) return std::unexpected(all.error());
  auto settings = settings_file::load_checked();
  if (!settings) return std::unexpected(settings.error());
  std::set<std::string> played;
  for (const auto& instance : *all) {
    if (instance.record_error) return std::unexpected(*instance.record_error);
    auto version = played_version(instance, *settings);
    if (version) {
      played.insert(*version);
    } else {
      unknown = true;
    }
  }
  return played;
}

namespace {

std::expected<Removal, StorageError> kept(K kind, std::string detail = {}) {
  return Removal{StorageError{kind, std::move(detail), 0}};
}

}  // namespace

std::expected<Removal, StorageError> remove_entry(const CacheEntry& entry, const run_leases::LeaseRootRef& registry) {
  if (!entry.root || !entry.root->handle) return Removal{};
  struct stat st {};
  if (::lstat(entry.full_path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Removal{};
    return std::unexpected(io(entry.full_path, errno));
  }
  auto parts = components(entry.relative_path);
  if (!parts) return std::unexpected(link(entry.relative_path));

  std::optional<instances::StoreLock> store_lock;
  if (entry.category == StorageCategory::SpareGameBuilds && parts->size() == 2 && (*parts)[0] == "versions") {
    const std::string tag = (*parts)[1];
    auto locked = instances::lock_store(data_location::launcher_home());
    if (!locked) return std::unexpected(StorageError::io_error(0, locked.error()));
    store_lock = std::move(*locked);
    const auto installed = backend::installed_versions();
    // Only an installed build can be played; an unfinished folder has no users.
    if (std::find(installed.begin(), installed.end(), tag) != installed.end()) {
      auto all = instances::load_all_checked();
      if (!all) return std::unexpected(StorageError::io_error(0, all.error()));
      auto settings = settings_file::load_checked();
      if (!settings) return std::unexpected(StorageError::io_error(0, settings.error()));
      std::string names;
      for (const auto& instance : *all) {
        if (instance.record_error) return std::unexpected(StorageError::io_error(0, *instance.record_error));
        auto version = played_version(instance, *settings);
        // Who plays an instance without a version cannot be told: the build stays.
        if (!version) return kept(K::unleased_user);
        if (*version == tag) names += (names.empty() ? "" : ", ") + instance.name;
      }
      if (!names.empty()) return kept(K::in_use, names);
    }
  }

  if (entry.category != StorageCategory::RustCompiler) {
    auto answer = native_mods::api::build_targets(entry.full_path);
    if (!answer) return std::unexpected(answer.error());
    if (*answer == 1 || *answer == 2) return kept(K::unleased_user);
    if (*answer == 4) return kept(K::outputs_kept);
  }

  auto parent = open_chain(entry.root->handle->get(), *parts, parts->size() - 1);
  if (!parent) {
    if (parent.error() == ENOENT) return Removal{};
    return std::unexpected(is_link_error(parent.error()) ? link(entry.full_path.parent_path())
                                                         : io(entry.full_path.parent_path(), parent.error()));
  }
  const std::string& name = parts->back();
  if (::fstatat(parent->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Removal{};
    return std::unexpected(io(entry.full_path, errno));
  }
  if (S_ISLNK(st.st_mode) && !entry.tolerates_links) return std::unexpected(link(entry.full_path));

  // A run holds shared leases on what it uses: the entry itself and, for an instance's
  // caches, the game folder. Taking them exclusively refuses the removal while a game runs.
  std::vector<run_leases::FileLock> leases;
  if (store_lock) {
    // Installs hold the publication lock shared for their whole run: a version folder is
    // never taken from under one that started after the scan.
    auto publication = run_leases::publication(registry, true);
    if (!publication) {
      if (publication.error().kind == K::busy) return kept(K::busy);
      return std::unexpected(publication.error());
    }
    leases.push_back(std::move(*publication));
  }
  auto entry_lease = run_leases::lease_identity(registry, identity(st), true);
  if (!entry_lease) {
    if (entry_lease.error().kind == K::busy) return kept(K::busy);
    return std::unexpected(entry_lease.error());
  }
  leases.push_back(std::move(*entry_lease));
  if (entry.data_root) {
    auto game = platform::open_folder(*entry.data_root);
    if (game) {
      auto game_lease = run_leases::lock_lease(registry, game->get(), true);
      if (!game_lease) {
        if (game_lease.error().kind == K::busy) return kept(K::busy);
        return std::unexpected(game_lease.error());
      }
      leases.push_back(std::move(*game_lease));
    }
  }

  if (S_ISDIR(st.st_mode)) {
    int fd = ::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(is_link_error(errno) ? link(entry.full_path) : io(entry.full_path, errno));
    Fd folder(fd);
    struct stat again {};
    if (::fstat(folder.get(), &again) != 0) return std::unexpected(io(entry.full_path, errno));
    if (identity(again) != identity(st)) return std::unexpected(link(entry.full_path));
    auto building = guarded_remove::find_build_lock(folder.get(), entry.tolerates_links);
    if (!building) {
      auto error = building.error();
      if (error.kind == K::unexpected_entry) error.detail = (entry.full_path / error.detail).string();
      return std::unexpected(error);
    }
    if (*building) return kept(K::outputs_kept);
  }

  // Moved aside first, so that a removal cut short leaves a trash folder the next scan
  // finds, never a half-deleted cache under its own name.
  const std::string aside =
      fmt::format(".trash-{}-{}", platform::current_process_id(), aside_counter.fetch_add(1));
  if (::renameat(parent->get(), name.c_str(), parent->get(), aside.c_str()) != 0) {
    if (errno == ENOENT) return Removal{};
    return std::unexpected(io(entry.full_path, errno));
  }
  auto removed = platform::remove_tree_at(parent->get(), aside);
  if (!removed) return std::unexpected(io(entry.full_path.parent_path() / removed.error().path, removed.error().code));
  // Its marker goes with a file entry.
  if (!S_ISDIR(st.st_mode)) ::unlinkat(parent->get(), ("." + name + ".last-used").c_str(), 0);
  return Removal{};
}

std::expected<void, StorageError> check_build_idle(const fs::path& folder) {
  auto present = check_folder(folder);
  if (!present) return std::unexpected(present.error());
  if (!*present) return std::unexpected(io(folder, ENOENT));
  const fs::path target = folder / "target";
  auto has_target = check_folder(target);
  if (!has_target) return std::unexpected(has_target.error());
  if (!*has_target) return {};
  std::vector<Fd> held;
  for (const char* profile : {"fast", "release"}) {
    const fs::path path = target / profile;
    auto here = check_folder(path);
    if (!here) return std::unexpected(here.error());
    if (!*here) continue;
    auto dir = platform::open_folder(path);
    if (!dir) return std::unexpected(is_link_error(dir.error()) ? link(path) : io(path, dir.error()));
    auto fd = platform::open_file_at(dir->get(), ".cargo-lock", O_RDWR | O_CREAT | O_CLOEXEC);
    if (!fd) return std::unexpected(is_link_error(fd.error()) ? link(path / ".cargo-lock") : io(path / ".cargo-lock", fd.error()));
    auto locked = platform::try_lock(fd->get(), true);
    if (!locked) return std::unexpected(io(path / ".cargo-lock", locked.error()));
    if (!*locked) return std::unexpected(StorageError::busy_error());
    held.push_back(std::move(*fd));
  }
  return {};
}

// ---- the scan --------------------------------------------------------------------------

namespace {

struct Scan {
  std::vector<CacheEntry> entries;

  std::expected<void, StorageError> push(const CacheRootRef& root, const fs::path& relative, StorageCategory category) {
    auto entry = make_entry(root, relative, category);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
    return {};
  }
};

#define TRY(expr)                                      \
  do {                                                 \
    if (auto result_ = (expr); !result_) {             \
      return std::unexpected(std::move(result_.error())); \
    }                                                  \
  } while (false)

std::expected<void, StorageError> children_of(Scan& scan, const CacheRootRef& root, const std::string& folder,
                                              StorageCategory category) {
  auto present = check_folder(root->path / folder);
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  auto names = list_folder(root->path / folder);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    if (is_marker_name(name)) continue;
    TRY(scan.push(root, fs::path(folder) / name, category));
  }
  return {};
}

std::expected<void, StorageError> native_target(Scan& scan, const CacheRootRef& root) {
  const fs::path target = root->path / "native" / "target";
  auto present = check_folder(target);
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  auto names = list_folder(target);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    if (native_mods::is_cargo_lock_file(name) || is_marker_name(name)) continue;
    struct stat st {};
    if (::lstat((target / name).c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return std::unexpected(io(target / name, errno));
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(link(target / name));
    if (S_ISDIR(st.st_mode) && name.find('-') != std::string::npos) {
      auto inner = list_folder(target / name);
      if (!inner) return std::unexpected(inner.error());
      for (const auto& child : *inner) {
        if (native_mods::is_cargo_lock_file(child) || is_marker_name(child)) continue;
        TRY(scan.push(root, fs::path("native/target") / name / child, StorageCategory::BuildFiles));
      }
    } else {
      TRY(scan.push(root, fs::path("native/target") / name, StorageCategory::BuildFiles));
    }
  }
  return {};
}

// The base build a native build was made from, as its record names it. The record is
// outside input: read with a size cap, without following a link, and nothing below the
// top level is kept.
std::optional<std::string> native_base(const fs::path& version_folder) {
  auto fd = platform::open_folder(version_folder);
  if (!fd) return std::nullopt;
  auto file = platform::open_file_at(fd->get(), "native-mods.json", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file->get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (1u << 20)) return std::nullopt;
  }
  auto shallow = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) { return depth <= 1; };
  auto doc = nlohmann::json::parse(text, shallow, false);
  if (!doc.is_object()) return std::nullopt;
  auto base = doc.find("base");
  if (base == doc.end() || !base->is_string()) return std::nullopt;
  return base->get<std::string>();
}

// Whether an install holds the launcher home's publication lock now.
bool install_running(const fs::path& launcher_home) {
  auto root = run_leases::open_root(launcher_home, false);
  if (!root) return true;
  auto held = run_leases::publication(*root, true);
  return !held.has_value();
}

constexpr auto unfinished_grace = std::chrono::hours(1);

std::expected<void, StorageError> spare_versions(Scan& scan, const CacheRootRef& home) {
  bool unknown = false;
  auto played = versions_instances_play(unknown);
  const auto installed = backend::installed_versions();
  // Without the users known, no build is spare.
  if (played && !unknown) {
    for (const auto& tag : installed) {
      if (tag.size() < 7 || !tag.starts_with("native-")) continue;
      if (played->contains(tag)) continue;
      bool base = false;
      for (const auto& other : installed) {
        if (other != tag && native_base(home->path / "versions" / other) == tag) base = true;
      }
      if (base) continue;
      TRY(scan.push(home, fs::path("versions") / tag, StorageCategory::SpareGameBuilds));
    }
  }

  const fs::path versions = home->path / "versions";
  auto present = check_folder(versions);
  if (!present) {
    if (present.error().kind == K::unexpected_entry) return std::unexpected(present.error());
    return std::unexpected(present.error());
  }
  if (!*present) return {};
  auto names = list_folder(versions);
  if (!names) return std::unexpected(names.error());
  bool installing = false;
  bool asked = false;
  const auto now = clock().wall_now();
  for (const auto& name : *names) {
    if (name.starts_with(".trash-")) continue;
    struct stat st {};
    if (::lstat((versions / name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    struct stat marker {};
    if (::lstat((versions / name / ".installed").c_str(), &marker) == 0) continue;
    // A folder being installed is no leftover: an install holds the publication lock, and
    // a young folder may belong to an install that has not taken it yet.
    const Time modified{std::chrono::duration_cast<Time::duration>(std::chrono::seconds(st.st_mtim.tv_sec))};
    if (now - modified < unfinished_grace) continue;
    if (!asked) {
      installing = install_running(home->path);
      asked = true;
    }
    if (installing) return {};
    TRY(scan.push(home, fs::path("versions") / name, StorageCategory::SpareGameBuilds));
  }
  return {};
}

std::expected<void, StorageError> instance_log_entries(Scan& scan, const CacheRootRef& root) {
  const auto now = clock().wall_now();
  for (const char* folder : {"logs", "crash-reports"}) {
    const fs::path path = root->path / folder;
    auto present = check_folder(path);
    if (!present) return std::unexpected(present.error());
    if (!*present) continue;
    auto names = list_folder(path);
    if (!names) return std::unexpected(names.error());
    std::vector<std::pair<Time, std::string>> files;
    for (const auto& name : *names) {
      if (native_mods::is_cargo_lock_file(name) || is_marker_name(name)) continue;
      struct stat st {};
      if (::lstat((path / name).c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        return std::unexpected(io(path / name, errno));
      }
      if (!S_ISREG(st.st_mode)) return std::unexpected(link(path / name));
      files.emplace_back(Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(st.st_mtim.tv_nsec))),
                         name);
    }
    std::sort(files.begin(), files.end());
    if (!files.empty()) files.pop_back();
    for (const auto& [modified, name] : files) {
      if (modified < now && now - modified > std::chrono::seconds(1209600)) {
        TRY(scan.push(root, fs::path(folder) / name, StorageCategory::OtherCaches));
      }
    }
  }
  return {};
}

// Jars no installed package names. Package files are not read here yet, so jars are
// entries only when the instance has no packages at all: a jar is never judged unused
// without its users known.
std::expected<void, StorageError> instance_jar_entries(Scan& scan, const CacheRootRef& root) {
  const fs::path jars = root->path / "jars";
  auto present = check_folder(jars);
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  for (const char* folder : {"corvane-mods", "corvane-native-mods"}) {
    std::error_code ec;
    if (fs::exists(root->path / folder, ec) && !fs::is_empty(root->path / folder, ec)) return {};
    if (ec) return {};
  }
  auto names = list_folder(jars);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names) {
    if (native_mods::is_cargo_lock_file(name) || is_marker_name(name)) continue;
    TRY(scan.push(root, fs::path("jars") / name, StorageCategory::OtherCaches));
  }
  return {};
}

// Leftover ".trash-" folders of cut-short removals, beside the entries and in the homes.
// Each folder looked in becomes a root of its own: the entry's relative path is its name.
std::expected<void, StorageError> trash_folders(Scan& scan, const std::vector<CacheRootRef>& roots) {
  struct Place {
    fs::path folder;
    bool tolerates_links = false;
    std::optional<fs::path> data_root;
  };
  std::vector<Place> places;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& folder, bool tolerates, const std::optional<fs::path>& data_root) {
    if (seen.insert(folder.lexically_normal()).second) places.push_back({folder, tolerates, data_root});
  };
  for (const auto& entry : scan.entries) add(entry.full_path.parent_path(), entry.tolerates_links, entry.data_root);
  for (const auto& root : roots) add(root->path, false, std::nullopt);
  if (roots.size() > 1) add(roots[1]->path / "versions", false, std::nullopt);
  std::vector<CacheEntry> found;
  for (const auto& place : places) {
    auto root = open_root_no_links(place.folder);
    if (!root) return std::unexpected(root.error());
    if (!(*root)->handle) continue;
    auto names = platform::list_names((*root)->handle->get());
    if (!names) return std::unexpected(io(place.folder, names.error()));
    for (const auto& name : *names) {
      if (!name.starts_with(".trash-")) continue;
      auto entry = make_entry(*root, name, StorageCategory::OtherCaches);
      if (!entry) return std::unexpected(entry.error());
      entry->tolerates_links = place.tolerates_links;
      entry->data_root = place.data_root;
      found.push_back(std::move(*entry));
    }
  }
  for (auto& entry : found) scan.entries.push_back(std::move(entry));
  return {};
}

}  // namespace

std::expected<std::vector<CacheEntry>, StorageError> scan(const fs::path& build_root) {
  Scan scan;
  auto build = open_root_no_links(build_root);
  if (!build) return std::unexpected(build.error());
  const CacheRootRef& root = *build;
  struct Native {
    const char* folder;
    bool children;
    StorageCategory category;
  };
  using C = StorageCategory;
  constexpr std::array<Native, 10> natives{{{"native/source", true, C::BuildFiles},
                                            {"native/tools", true, C::BuildFiles},
                                            {"native/prebuilt-build", true, C::BuildFiles},
                                            {"native/internals-sync", true, C::BuildFiles},
                                            {"native/prebuilt", true, C::PrebuiltGames},
                                            {"native/server-builds", false, C::SpareGameBuilds},
                                            {"native/c", true, C::BuildFiles},
                                            {"rust", true, C::RustCompiler},
                                            {"cargo", false, C::RustCompiler},
                                            {"tmp", false, C::RustCompiler}}};
  for (const auto& native : natives) {
    if (native.children) {
      TRY(children_of(scan, root, native.folder, native.category));
    } else {
      TRY(scan.push(root, native.folder, native.category));
    }
  }
  for (const char* file : {"built.json", "internals.json", "build.log", "catalog.partial"}) {
    TRY(scan.push(root, fs::path("native") / file, C::BuildFiles));
  }
  TRY(native_target(scan, root));

  const fs::path launcher_home = data_location::launcher_home();
  auto home_kind = check_folder(launcher_home);
  if (!home_kind) return std::unexpected(home_kind.error());
  std::error_code ec;
  const fs::path home_path = *home_kind ? fs::canonical(launcher_home, ec) : launcher_home;
  if (ec) return std::unexpected(io(launcher_home, ec.value()));
  auto home = open_root_no_links(home_path);
  if (!home) return std::unexpected(home.error());
  TRY(spare_versions(scan, *home));
  for (const char* cache : {"cache/github", "mod-browser", "profile-heads"}) TRY(scan.push(*home, cache, C::OtherCaches));

  std::vector<CacheRootRef> roots{root, *home};
  // Instance caches only when the instances can be read; a game folder shared by two
  // instances gives its caches twice, which the counts take once.
  auto all = instances::load_all_checked();
  if (all) {
    for (const auto& instance : *all) {
      auto kind = check_folder(instance.game_folder);
      if (!kind) return std::unexpected(kind.error());
      if (!*kind) continue;
      const fs::path canonical = fs::canonical(instance.game_folder, ec);
      if (ec) return std::unexpected(io(instance.game_folder, ec.value()));
      auto game = open_root_no_links(canonical);
      if (!game) return std::unexpected(game.error());
      const std::size_t first = scan.entries.size();
      TRY(instance_log_entries(scan, *game));
      TRY(instance_jar_entries(scan, *game));
      TRY(scan.push(*game, ".corvane-cache", C::OtherCaches));
      scan.entries.back().tolerates_links = true;
      TRY(scan.push(*game, "wasm-cache", C::OtherCaches));
      TRY(scan.push(*game, "cache", C::OtherCaches));
      for (std::size_t i = first; i < scan.entries.size(); ++i) scan.entries[i].data_root = canonical;
      roots.push_back(*game);
    }
  }
  TRY(trash_folders(scan, roots));
  return std::move(scan.entries);
}

// ---- counting and clearing -------------------------------------------------------------

namespace {

std::vector<CategoryRow> empty_rows() {
  std::vector<CategoryRow> rows;
  for (std::size_t i = 0; i < category_count; ++i) rows.push_back(CategoryRow{static_cast<StorageCategory>(i)});
  return rows;
}

void finish_rows(StorageReport& report, const std::vector<CacheEntry>& entries) {
  for (auto& row : report.rows) {
    row.remaining_bytes = category_bytes(entries, report.usage, row.category);
    row.freed_bytes = row.bytes > row.remaining_bytes ? row.bytes - row.remaining_bytes : 0;
  }
  report.remaining_bytes = total_bytes(report.usage);
}

bool clearing(std::uint8_t category, bool all) { return all || category != no_category; }

// The launcher home's lease registry, opened with its gate shared. While another process
// holds the gate exclusively (it is collecting stale records), wait briefly, then give up
// busy: a clear never runs without the lease check.
std::expected<run_leases::LeaseRootRef, StorageError> open_registry_for_clear() {
  constexpr int attempts = 20;
  for (int attempt = 0;; ++attempt) {
    auto root = run_leases::open_root(data_location::launcher_home(), false);
    if (root) return std::move(*root);
    if (root.error().kind != K::busy || attempt + 1 >= attempts) return std::unexpected(root.error());
    clock().sleep_for(std::chrono::milliseconds(100));
  }
}

// Removes the run records the game runtime left behind that are provably stale. It needs
// the registry's gate exclusively, so no lease root is open anywhere; while someone holds
// the gate, or there is no registry yet, it is left for a later clear.
std::expected<void, StorageError> collect_run_records() {
  const fs::path home = data_location::launcher_home();
  auto guard = run_leases::open_registry_exclusively(home);
  if (!guard) {
    const StorageError& error = guard.error();
    if (error.kind == K::busy) return {};
    if (error.kind == K::io && error.code == ENOENT) return {};
    if (error.kind == K::io && is_link_error(error.code)) return std::unexpected(link(home / "run-leases"));
    return std::unexpected(error);
  }
  auto removed = run_leases::collect_stale_records(*guard);
  if (!removed) return std::unexpected(run_leases::with_path_context(removed.error(), home / "run-records"));
  return {};
}

}  // namespace

std::expected<StorageReport, StorageError> clear_and_recount(const fs::path&, const std::vector<CacheEntry>& entries,
                                                             std::uint8_t category, bool all,
                                                             const run_leases::LeaseRootRef& registry) {
  StorageReport report;
  auto usage = measure_all(entries);
  if (!usage) return std::unexpected(usage.error());
  report.usage = std::move(*usage);
  report.total_bytes = total_bytes(report.usage);
  report.rows = empty_rows();
  for (auto& row : report.rows) {
    row.bytes = category_bytes(entries, report.usage, row.category);
    row.remaining_bytes = row.bytes;
  }
  report.remaining_bytes = report.total_bytes;
  if (!clearing(category, all)) return report;

  std::vector<std::size_t> cleared;
  std::vector<std::pair<std::size_t, std::string>> kept_entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!all && static_cast<std::uint8_t>(entry.category) != category) continue;
    cleared.push_back(i);
    auto removal = remove_entry(entry, registry);
    if (!removal) return std::unexpected(removal.error());
    if (!removal->kept) continue;
    kept_entries.emplace_back(i, error_text(*removal->kept));
    if (entry.category == StorageCategory::RustCompiler) break;
    auto answer = native_mods::api::build_targets(entry.full_path);
    if (!answer) return std::unexpected(answer.error());
    if (*answer == 0) break;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool touched = std::any_of(cleared.begin(), cleared.end(), [&](std::size_t c) {
      return prefix_of(entries[c].full_path, entries[i].full_path) || prefix_of(entries[i].full_path, entries[c].full_path);
    });
    if (!touched) continue;
    auto again = measure_entry(entries[i]);
    if (!again) return std::unexpected(again.error());
    report.usage[i] = std::move(*again);
  }
  for (const auto& [index, reason] : kept_entries) {
    report.rows[static_cast<std::size_t>(entries[index].category)].kept.push_back(
        {usage_bytes(report.usage[index]), reason});
  }
  finish_rows(report, entries);
  return report;
}

std::expected<StorageReport, StorageError> run_lease_report(const fs::path& build_root, std::uint8_t category,
                                                            bool all) {
  const fs::path leases = data_location::launcher_home() / "run-leases";
  std::size_t count = 0;
  {
    auto present = check_folder(leases);
    if (!present) return std::unexpected(present.error());
    if (*present) {
      auto names = list_folder(leases);
      if (!names) return std::unexpected(names.error());
      count = names->size();
    }
  }
  std::fprintf(stderr, "%s\n",
               i18n::format("Runtime lease registry entries: {count}", {{"count", std::to_string(count)}}).c_str());
  std::fflush(stderr);

  if (auto idle = check_build_idle(build_root); !idle) return std::unexpected(idle.error());
  run_leases::LeaseRootRef registry;
  if (clearing(category, all)) {
    if (auto walked = collect_run_records(); !walked) return std::unexpected(walked.error());
    auto opened = open_registry_for_clear();
    if (!opened) return std::unexpected(opened.error());
    registry = std::move(*opened);
  }
  auto entries = scan(build_root);
  if (!entries) return std::unexpected(entries.error());
  auto report = clear_and_recount(build_root, *entries, category, all, registry);
  if (!report) return std::unexpected(report.error());
  if (!clearing(category, all)) {
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const auto& entry = (*entries)[i];
      if (entry.category == StorageCategory::RustCompiler) continue;
      auto answer = native_mods::api::build_targets(entry.full_path);
      std::optional<StorageError> reason;
      if (!answer) {
        reason = answer.error();
      } else if (*answer == 1 || *answer == 2) {
        reason = StorageError{K::unleased_user, {}, 0};
      } else if (*answer == 4) {
        reason = StorageError{K::outputs_kept, {}, 0};
      }
      if (!reason) continue;
      const std::uint64_t bytes = usage_bytes(report->usage[i]);
      if (bytes > 0) report->rows[static_cast<std::size_t>(entry.category)].kept.push_back({bytes, error_text(*reason)});
    }
  }
  return report;
}

// ---- automatic clean-up ----------------------------------------------------------------

namespace {

bool lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr std::array<std::string_view, 5> sdk_targets{"x86_64-pc-windows-gnu", "aarch64-pc-windows-gnullvm",
                                                      "x86_64-unknown-linux-gnu", "x86_64-apple-darwin",
                                                      "aarch64-apple-darwin"};
bool is_sdk_target(std::string_view text) {
  return std::find(sdk_targets.begin(), sdk_targets.end(), text) != sdk_targets.end();
}

bool agree(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  return a.substr(0, n) == b.substr(0, n);
}

bool begins_with_folder(const fs::path& relative, std::string_view folder) {
  return backend::path_within(relative.lexically_normal(), fs::path(folder));
}

constexpr std::string_view pinned_rust = "1.99.1";

}  // namespace

std::optional<std::string> build_revision(const CacheEntry& entry) {
  const fs::path relative = entry.relative_path.lexically_normal();
  if (!relative.has_parent_path()) return std::nullopt;
  const std::string parent = relative.parent_path().generic_string();
  const std::string name = relative.filename().string();
  if (parent == "native/tools") return lower_hex(name, 12) ? std::optional(name) : std::nullopt;
  if (parent == "native/source") return lower_hex(name, 40) ? std::optional(name) : std::nullopt;
  if (parent == "native/internals-sync") {
    if (name.starts_with("catalog-")) {
      const std::string rest = name.substr(8);
      const auto dash = rest.find('-');
      if (dash == std::string::npos) return std::nullopt;
      const std::string revision = rest.substr(0, dash);
      if (!is_sdk_target(rest.substr(dash + 1)) || !lower_hex(revision, 40)) return std::nullopt;
      return revision;
    }
    return lower_hex(name, 40) ? std::optional(name) : std::nullopt;
  }
  if (parent == "native/prebuilt") {
    const auto dash = name.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string candidate = name.substr(0, dash);
    std::string rest = name.substr(dash + 1);
    if (rest.size() >= 10 && name.ends_with(".developer")) rest.resize(rest.size() - 10);
    if (rest.size() >= 20 && (rest.starts_with("corvane-prebuilt-v3-") || rest.starts_with("corvane-prebuilt-v4-") ||
                              rest.starts_with("corvane-prebuilt-v5-"))) {
      rest = rest.substr(20);
    } else if (rest.starts_with("corvane-prebuilt-v6-")) {
      rest = rest.substr(20);
    }
    if (rest.size() >= 7 && rest.ends_with("-server")) rest.resize(rest.size() - 7);
    if (is_sdk_target(rest) && lower_hex(candidate, 40)) return candidate;
    return std::nullopt;
  }
  return std::nullopt;
}

std::expected<std::vector<CleanupCandidate>, StorageError> cleanup_candidates(const std::vector<CacheEntry>& entries,
                                                                              const std::vector<Usage>& usage,
                                                                              const CandidateContext& context) {
  std::vector<CleanupCandidate> out;
  IdentitySet seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    CleanupCandidate candidate;
    auto used = last_used(entry);
    if (!used) return std::unexpected(used.error());
    candidate.last_used = *used;
    const fs::path relative = entry.relative_path.lexically_normal();
    const std::string parent = relative.parent_path().generic_string();
    const std::string name = relative.filename().string();
    bool decided_eligible = false;
    if (relative.generic_string() == "native/build.log") {
      candidate.rule = CleanupRule::Keep;
    } else if (begins_with_folder(relative, "rust") && name.size() >= 6 && name.starts_with(pinned_rust) &&
               context.native_mods_allowed && context.native_mods_used) {
      candidate.rule = CleanupRule::Keep;
    } else if (parent == "native/prebuilt" &&
               (name.ends_with(".partial") || name.ends_with(".lock") || name.ends_with(".download"))) {
      candidate.rule = CleanupRule::AfterAWeek;
    } else if (parent == "native/c" && !name.empty()) {
      candidate.rule = context.last_catalogue == name ? CleanupRule::OverLimitOnly : CleanupRule::AfterAWeek;
    } else if (begins_with_folder(relative, "native/source") || begins_with_folder(relative, "native/tools") ||
               begins_with_folder(relative, "native/internals-sync") || begins_with_folder(relative, "native/prebuilt")) {
      auto revision = build_revision(entry);
      if (!revision) {
        candidate.rule = CleanupRule::Keep;
        candidate.eligible = false;
        decided_eligible = true;
      } else {
        bool in_use = context.revision_unknown;
        for (const auto& used_revision : context.revisions_in_use) in_use = in_use || agree(used_revision, *revision);
        if (in_use) {
          candidate.rule = entry.category == StorageCategory::PrebuiltGames ? CleanupRule::OverLimitOnly : CleanupRule::Keep;
        } else {
          candidate.rule = CleanupRule::AfterAWeek;
        }
      }
    } else if (begins_with_folder(relative, "rust")) {
      candidate.rule = CleanupRule::AfterAWeek;
    } else if (name.size() >= 7 && name.starts_with(".trash-")) {
      candidate.rule = CleanupRule::AfterAWeek;
    } else {
      candidate.rule = CleanupRule::OverLimitOnly;
    }
    if (!decided_eligible) {
      if (entry.category == StorageCategory::RustCompiler) {
        candidate.eligible = true;
      } else {
        auto answer = native_mods::api::build_targets(entry.full_path);
        if (!answer) return std::unexpected(answer.error());
        candidate.eligible = !(*answer == 1 || *answer == 2 || *answer == 4);
      }
    }
    for (const auto& file : usage.at(i)) {
      if (seen.insert(file.identity).second) candidate.bytes = add_saturating(candidate.bytes, file.bytes);
    }
    out.push_back(candidate);
  }
  return out;
}

std::uint64_t limit_bytes(std::optional<std::uint64_t> cache_limit_gib) {
  const std::uint64_t gib = cache_limit_gib.value_or(25);
  if (gib >= (std::uint64_t{1} << 34)) return std::numeric_limits<std::uint64_t>::max();
  return gib << 30;
}

std::vector<std::size_t> cleanup_plan(const std::vector<CleanupCandidate>& candidates, std::uint64_t limit, Time now) {
  std::uint64_t remaining = 0;
  for (const auto& c : candidates) remaining = add_saturating(remaining, c.bytes);
  auto take = [&](std::uint64_t bytes) { remaining = bytes > remaining ? 0 : remaining - bytes; };
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    if (!c.eligible || c.rule != CleanupRule::AfterAWeek || !c.last_used) continue;
    if (*c.last_used > now || now - *c.last_used < std::chrono::seconds(604800)) continue;
    chosen.push_back(i);
    take(c.bytes);
  }
  if (limit == 0 || remaining <= limit) return chosen;
  const std::uint64_t target = limit / 10 * 9 + limit % 10 * 9 / 10;
  std::vector<std::size_t> over;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    if (c.eligible && c.rule == CleanupRule::OverLimitOnly && c.last_used) over.push_back(i);
  }
  std::stable_sort(over.begin(), over.end(),
                   [&](std::size_t a, std::size_t b) { return *candidates[a].last_used < *candidates[b].last_used; });
  for (std::size_t i : over) {
    if (remaining <= target) break;
    chosen.push_back(i);
    take(candidates[i].bytes);
  }
  return chosen;
}

namespace {

// What the instances need of native builds: the revisions they play, whether one plays a
// build that cannot be told, whether one has native mod packages.
void gather_instance_context(CandidateContext& context) {
  auto all = instances::load_all_checked();
  auto settings = settings_file::load_checked();
  if (!all || !settings) {
    context.revision_unknown = true;
    context.native_mods_used = true;
    return;
  }
  for (const auto& instance : *all) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(instance.game_folder / "corvane-native-mods", ec)) {
      if (item.path().extension() == ".cmod") context.native_mods_used = true;
    }
    auto version = played_version(instance, *settings);
    if (!version) {
      context.revision_unknown = true;
      continue;
    }
    if (version->size() >= 8 && version->starts_with("nightly-")) {
      std::string rest = version->substr(8);
      while (!rest.empty() && rest.back() == '-') rest.pop_back();
      const auto dash = rest.rfind('-');
      context.revisions_in_use.insert(dash == std::string::npos ? rest : rest.substr(dash + 1));
    } else {
      context.revision_unknown = true;
    }
  }
}

}  // namespace

std::expected<StorageReport, StorageError> clean_to_limit(const fs::path& build_root) {
  const Time now = clock().wall_now();
  auto entries = scan(build_root);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    if (auto used = last_used(entry); !used) return std::unexpected(used.error());
  }
  auto settings = settings_file::load();
  CandidateContext context;
  context.native_mods_allowed = settings.native_mods_allowed_at.has_value();
  gather_instance_context(context);
  auto usage = measure_all(*entries);
  if (!usage) return std::unexpected(usage.error());
  auto candidates = cleanup_candidates(*entries, *usage, context);
  if (!candidates) return std::unexpected(candidates.error());
  const std::uint64_t limit = settings.cache_limit_gib == std::optional<std::uint64_t>(0)
                                  ? 0
                                  : limit_bytes(settings.cache_limit_gib);
  const auto plan = cleanup_plan(*candidates, limit, now);

  auto registry = open_registry_for_clear();
  if (!registry) return std::unexpected(registry.error());
  StorageReport report;
  report.rows = empty_rows();
  report.usage = std::move(*usage);
  report.total_bytes = total_bytes(report.usage);
  for (auto& row : report.rows) row.bytes = category_bytes(*entries, report.usage, row.category);
  std::vector<bool> chosen(entries->size(), false);
  for (std::size_t i : plan) chosen[i] = true;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& entry = (*entries)[i];
    auto& row = report.rows[static_cast<std::size_t>(entry.category)];
    if (chosen[i]) {
      auto removal = remove_entry(entry, *registry);
      if (!removal) return std::unexpected(removal.error());
      if (auto updated = update_usage_after_removal(*entries, report.usage, i); !updated) {
        return std::unexpected(updated.error());
      }
      if (removal->kept) row.kept.push_back({usage_bytes(report.usage[i]), error_text(*removal->kept)});
      continue;
    }
    const std::uint64_t bytes = usage_bytes(report.usage[i]);
    if (bytes == 0) continue;
    std::string reason;
    if ((*candidates)[i].eligible) {
      reason = std::string(i18n::translate("Protected, recently used, or last use unknown."));
    } else {
      auto answer = native_mods::api::build_targets(entry.full_path);
      if (!answer) return std::unexpected(answer.error());
      reason = error_text(StorageError{*answer == 4 ? K::outputs_kept : K::unleased_user, {}, 0});
    }
    row.kept.push_back({bytes, std::move(reason)});
  }
  finish_rows(report, *entries);
  return report;
}

std::optional<std::string> freed_message(const StorageReport& report) {
  if (report.remaining_bytes >= report.total_bytes) return std::nullopt;
  const std::uint64_t freed = report.total_bytes - report.remaining_bytes;
  std::string size;
  if (freed >= 1'000'000'000) {
    size = fmt::format("{:.2f} GB", static_cast<double>(freed) / 1e9);
  } else if (freed >= 1'000'000) {
    size = fmt::format("{:.1f} MB", static_cast<double>(freed) / 1e6);
  } else {
    size = fmt::format("{} kB", (freed + 999) / 1000);
  }
  return i18n::format("Freed {size} of old caches", {{"size", size}});
}

}  // namespace inventory

namespace cleanup {

void run_now() {
  auto root = inventory::open_native_root();
  if (root) {
    auto report = inventory::clean_to_limit(root->path);
    if (report) return;
    std::fprintf(stderr, "%s\n", inventory::error_text(report.error()).c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", inventory::error_text(root.error()).c_str());
}

void run_after_start() {
  clock().sleep_for(std::chrono::seconds(60));
  run_now();
}

void start_after_start() {
  // The handle is dropped at once, which detaches the thread. Without a thread there is
  // simply no clean-up this time; the next start or removal runs one.
  (void)spawn_thread("cache-cleanup", 8u << 20, [] { run_after_start(); });
}

namespace {

// The shared tool folders a native build just used: "cargo", "tmp" and the pinned Rust
// tool chain's folders under "rust".
bool shared_tool_folder(const fs::path& relative) {
  const fs::path normal = relative.lexically_normal();
  if (normal == "cargo" || normal == "tmp") return true;
  const std::string name = normal.filename().string();
  return inventory::begins_with_folder(normal, "rust") && normal != "rust" && name.size() >= 6 &&
         name.starts_with(inventory::pinned_rust);
}

// Creates or empties the entry's `.last-used`, reaching it from the entry's root handle one
// folder at a time without following a link, so its last use is now.
std::expected<void, StorageError> mark_used_now(const CacheEntry& entry) {
  if (!entry.root || !entry.root->handle) return {};
  auto folder = platform::open_folder_at(entry.root->handle->get(), entry.relative_path);
  if (!folder) return std::unexpected(StorageError::io_error_at(entry.full_path, folder.error()));
  auto marker = platform::open_file_at(folder->get(), ".last-used", O_WRONLY | O_CREAT | O_TRUNC);
  if (!marker) return std::unexpected(StorageError::io_error_at(entry.full_path / ".last-used", marker.error()));
  // Truncating an empty file need not touch its time.
  if (::futimens(marker->get(), nullptr) != 0) {
    return std::unexpected(StorageError::io_error_at(entry.full_path / ".last-used", errno));
  }
  return {};
}

std::expected<StorageReport, StorageError> housekeeping(const NativeRootLock& caller) {
  // The clean-up's own view of the build root: its canonical path and a handle on it, inside
  // the lock the build already holds (shared, not taken again).
  const fs::path safe = backend::toolchain_safe_root();
  std::error_code ec;
  const fs::path root = fs::canonical(safe, ec);
  if (ec) return std::unexpected(StorageError::io_error(ec.value(), fmt::format("{}: {}", safe.string(), ec.message())));
  auto handle = platform::open_folder(root, true);
  if (!handle) return std::unexpected(StorageError::io_error_at(root, handle.error()));
  const NativeRootLock view{root, caller.lock, std::make_shared<Fd>(std::move(*handle))};

  auto entries = inventory::scan(view.path);
  if (!entries) return std::unexpected(entries.error());
  // Every marker first: a half-marked tool chain is never cleaned.
  for (const auto& entry : *entries) {
    auto relative = backend::path_below(entry.full_path, view.path);
    if (!relative || relative->empty()) continue;
    if (!fs::is_directory(fs::symlink_status(entry.full_path, ec))) continue;
    if (!shared_tool_folder(*relative)) continue;
    if (auto marked = mark_used_now(entry); !marked) return std::unexpected(marked.error());
  }
  return inventory::clean_to_limit(view.path);
}

}  // namespace

void after_native_build(const NativeRootLock& lock) {
  auto report = housekeeping(lock);
  if (!report) {
    native_mods::append_build_log(inventory::error_text(report.error()));
    return;
  }
  if (auto freed = inventory::freed_message(*report)) (void)native_mods::log_build_message(*freed);
  for (const auto& row : report->rows) {
    for (const auto& kept : row.kept) native_mods::append_build_log(fmt::format("{} ({} bytes)", kept.reason, kept.bytes));
  }
}

}  // namespace cleanup

}  // namespace corvane::storage
