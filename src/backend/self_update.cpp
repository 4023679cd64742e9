#include "backend/self_update.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "corvane/base/files.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/platform/file_lock.hpp"
#include "corvane/platform/folders.hpp"
#include "backend/data_location.hpp"
#include "backend/not_built.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {
namespace {

std::atomic<bool> restarted{false};

std::mutex staged_mutex;
std::optional<StagedUpdate> staged;

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<Version> parse_version(std::string_view s) {
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);  // build metadata
  std::string_view core = s, pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    pre = s.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  auto parts = text::split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  Version v;
  unsigned long long* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    if (!numeric(parts[i]) || parts[i].size() > 18 || (parts[i].size() > 1 && parts[i][0] == '0')) return std::nullopt;
    *fields[i] = std::stoull(std::string(parts[i]));
  }
  if (!pre.empty())
    for (auto id : text::split(pre, '.')) {
      if (id.empty()) return std::nullopt;
      for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return std::nullopt;
      v.pre.emplace_back(id);
    }
  return v;
}

// Semantic-versioning precedence.
int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (nx != ny) {
      return nx ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

// Whether `path` lies under `root` by whole components.
bool under(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

// The update target is recorded once, at the first call (start-up asks early).
const std::optional<std::filesystem::path>& update_target() {
  static const std::optional<std::filesystem::path> target = []() -> std::optional<std::filesystem::path> {
    const char* v = std::getenv("CORVANE_LAUNCHER_UPDATE_TARGET");
    if (!v || !*v || !std::filesystem::path(v).is_absolute()) return std::nullopt;
    return std::filesystem::path(v);
  }();
  return target;
}

}  // namespace

void take_min_restarted_flag() {
  if (std::getenv("CORVANE_LAUNCHER_MIN_RESTARTED")) {
    restarted.store(true);
    ::unsetenv("CORVANE_LAUNCHER_MIN_RESTARTED");
  }
}

bool min_restarted() { return restarted.load(); }

std::filesystem::path program_path() {
  if (const auto& target = update_target()) return *target;
  static const std::filesystem::path own = platform::executable_path().value_or("corvane-launcher.exe");
  return own;
}

std::optional<std::filesystem::path> mac_app_bundle_of(const std::filesystem::path& program) {
  auto macos = program.parent_path();
  auto contents = macos.parent_path();
  auto bundle = contents.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app") return bundle;
  return std::nullopt;
}

std::filesystem::path install_lock_path(const std::filesystem::path& program) {
  // Inside Name.app/Contents/MacOS/ the bundle is the program.
  auto lock = mac_app_bundle_of(program).value_or(program);
  lock += ".lock";
  return lock;
}

std::optional<std::filesystem::path> appimage_path() {
  const char* image = std::getenv("APPIMAGE");
  const char* dir = std::getenv("APPDIR");
  if (!image || !dir) return std::nullopt;
  std::filesystem::path image_path(image), dir_path(dir);
  if (!image_path.is_absolute() || !dir_path.is_absolute()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir_path, ec)) return std::nullopt;
  auto own = platform::executable_path();
  if (!own || !under(std::filesystem::weakly_canonical(*own, ec), std::filesystem::weakly_canonical(dir_path, ec)))
    return std::nullopt;
  return image_path;
}

bool self_update_blocked() {
  static const bool blocked = [] {
    auto path = appimage_path().value_or(program_path());
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec) path = canonical;
    return is_managed_install_path(path);
  }();
  return blocked;
}

bool is_managed_install_path(const std::filesystem::path& path) {
  return (under(path, "/usr") && !under(path, "/usr/local")) || under(path, "/nix/store") || under(path, "/app");
}

bool self_update_allowed() { return !std::getenv("CORVANE_LAUNCHER_NO_SELF_UPDATE") && !self_update_blocked(); }

void stage_update(StagedUpdate update) {
  std::lock_guard guard(staged_mutex);
  staged = std::move(update);
}

std::optional<StagedUpdate> take_staged_update() {
  std::lock_guard guard(staged_mutex);
  return std::exchange(staged, std::nullopt);
}

std::optional<int> apply_update_handoff(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "apply-update") return std::nullopt;
  return not_built_yet("applying a launcher update");
}

void remove_update_leftovers(const std::filesystem::path& program) {
  // Another launcher replacing itself right now holds the lock: leave its files alone.
  auto lock = platform::FileLock::try_acquire(install_lock_path(program), platform::FileLock::Mode::exclusive);
  if (!lock || !lock->held()) return;
  std::string name = program.filename().string();
  if (name.empty()) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(program.parent_path(), ec), end;
  std::vector<std::filesystem::path> leftovers;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (entry.starts_with(name + ".old-") || entry.starts_with(name + ".update-")) leftovers.push_back(it->path());
  }
  for (const auto& path : leftovers) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // never follows a link: removes the entry itself
  }
}

void clean_update_leftovers() {
  auto program = program_path();
  auto thread = spawn_thread("update-cleanup", 256u << 10, [program] { remove_update_leftovers(program); });
  // Dropping the handle detaches the thread: start-up does not wait for it.
  (void)thread;
}

bool version_newer(std::string_view version, std::string_view than) {
  auto a = parse_version(version), b = parse_version(than);
  return a && b && compare(*a, *b) > 0;
}

std::optional<std::string> take_update_failure_note() {
  auto file = data_location::launcher_home() / ".launcher-update-failed";
  // A version line and a short reason.
  auto text = files::read(file, 64 << 10);
  if (!text || !text::valid_utf8(*text)) return std::nullopt;
  std::error_code ec;
  std::filesystem::remove(file, ec);  // shown at most once
  std::string_view reason = *text;
  if (auto line_end = reason.find('\n'); line_end != std::string_view::npos) {
    std::string_view first = text::trim(reason.substr(0, line_end));
    if (parse_version(first)) {
      // This launcher already has that version, or a newer one.
      if (!version_newer(first, launcher_version_label)) return std::nullopt;
      reason = reason.substr(line_end + 1);
    }
  }
  reason = text::trim(reason);
  if (reason.empty()) return std::nullopt;
  return std::string(reason);
}

}  // namespace corvane::backend
