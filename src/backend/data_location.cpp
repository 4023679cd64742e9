#include "backend/data_location.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <random>
#include <variant>
#include <vector>

#include "backend/paths.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/platform/folders.hpp"
#include "i18n/i18n.hpp"

namespace corvane::data_location {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::string sys_error(const std::error_code& ec) { return ec.message(); }
std::string sys_error(int err) { return std::strerror(err); }

std::string at(const fs::path& path, const auto& error) { return fmt::format("{}: {}", path.string(), sys_error(error)); }

fs::path app_data() {
  if (auto p = platform::roaming_app_data()) return *p;
  return platform::temp_folder();
}

// The roots cache.
struct Unresolved {};
struct NoLocation {};
struct Failed {
  std::string error;
};
using Cache = std::variant<Unresolved, NoLocation, Failed, Roots>;

std::mutex cache_mutex;
Cache cache = Unresolved{};
std::atomic<bool> ignore_flag{false};

std::mutex problem_mutex;
std::optional<std::string> problem;

std::mutex lock_mutex;
std::optional<platform::FileLock> held_lock;

// The shared migration lock was needed and not granted (a move holds it).
std::atomic<bool> lock_refused{false};

void hold(std::optional<platform::FileLock> lock) {
  std::lock_guard guard(lock_mutex);
  held_lock = std::move(lock);
}

bool has_dot_dot(const fs::path& path) {
  for (const auto& part : path)
    if (part == "..") return true;
  return false;
}

std::expected<void, std::string> absolute_without_dot_dot(const fs::path& path) {
  if (!path.is_absolute() || has_dot_dot(path))
    return std::unexpected(fmt::format("Use an absolute path without '..': {}", path.string()));
  return {};
}

// Components without the empty one a trailing separator leaves.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path.lexically_normal())
    if (!part.empty()) out.push_back(part);
  return out;
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// An existing folder that is not itself a symbolic link.
bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(st);
}

// The location file's reader: every key required, no other key allowed.
std::expected<Location, std::string> parse_location(std::string_view text) {
  json::Json j;
  try {
    j = json::Json::parse(text);
  } catch (const json::Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  auto object_with = [](const json::Json& value, const char* name,
                        std::initializer_list<const char*> keys) -> std::expected<void, std::string> {
    if (!value.is_object())
      return std::unexpected(fmt::format("invalid type: {}, expected struct {}", json::detail::type_name(value), name));
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }) == keys.end()) {
        std::string expected;
        for (const char* k : keys) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", k);
        return std::unexpected(fmt::format("unknown field `{}`, expected one of {}", it.key(), expected));
      }
    }
    for (const char* k : keys)
      if (!value.contains(k)) return std::unexpected(fmt::format("missing field `{}`", k));
    return {};
  };
  if (auto ok = object_with(j, "Location", {"version", "roots"}); !ok) return std::unexpected(ok.error());
  Location location;
  auto version = json::decode<std::uint32_t>(j["version"]);
  if (!version) return std::unexpected(fmt::format("version: {}", version.error()));
  location.version = *version;
  const auto& roots = j["roots"];
  if (auto ok = object_with(roots, "Roots", {"launcher", "game", "build"}); !ok)
    return std::unexpected(fmt::format("roots: {}", ok.error()));
  for (auto [key, member] : {std::pair{"launcher", &Roots::launcher}, std::pair{"game", &Roots::game},
                             std::pair{"build", &Roots::build}}) {
    auto value = json::decode<fs::path>(roots[key]);
    if (!value) return std::unexpected(fmt::format("roots.{}: {}", key, value.error()));
    location.roots.*member = *value;
  }
  return location;
}

// Steps shared by both readers: the path check, the read and the record.
std::expected<std::optional<Location>, std::string> read_location_record(const fs::path& file, const fs::path& named) {
  // A version and three paths.
  auto text = files::read_raw(file, 64 << 10);
  if (!text) {
    if (text.error().missing()) return std::nullopt;
    return std::unexpected(fmt::format("{}: {}", named.string(), text.error().reason));
  }
  auto location = parse_location(*text);
  if (!location)
    return std::unexpected(
        fmt::format("Invalid {}: {}; restore this file or the previous data folder", named.string(), location.error()));
  if (location->version != 1)
    return std::unexpected(fmt::format("Unsupported data location version {} in {}", location->version, named.string()));
  return location;
}

std::string lock_refusal(const fs::path& lock_file, bool would_block) {
  return fmt::format("Cannot lock {}: {}; close other launchers and stop games/builds before retrying",
                     lock_file.string(),
                     would_block ? "lock acquisition failed because the operation would block"
                                 : "lock acquisition failed due to I/O error");
}

// Opens (creating) a lock file so that its errors name it, then locks it without waiting.
std::expected<platform::FileLock, std::string> open_and_lock(const fs::path& lock_file, bool exclusive,
                                                             auto&& refusal) {
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(at(lock_file, errno));
  ::close(fd);
  auto lock = platform::FileLock::try_acquire(
      lock_file, exclusive ? platform::FileLock::Mode::exclusive : platform::FileLock::Mode::shared);
  if (!lock) return std::unexpected(refusal(false));
  if (!lock->held()) return std::unexpected(refusal(true));
  return std::move(*lock);
}

}  // namespace

bool env_homes_set() { return env_value("CORVANE_LAUNCHER_HOME") || env_value("CORVANE_HOME"); }

namespace {
bool both_homes_set() { return env_value("CORVANE_LAUNCHER_HOME") && env_value("CORVANE_HOME"); }
}  // namespace

void absolutize_home_variables() {
  for (const char* name : {"CORVANE_LAUNCHER_HOME", "CORVANE_HOME"}) {
    auto value = env_value(name);
    if (!value || fs::path(*value).is_absolute()) continue;
    std::error_code ec;
    auto absolute = fs::absolute(*value, ec);
    if (!ec) ::setenv(name, absolute.c_str(), 1);
  }
}

std::expected<fs::path, std::string> location_file_path() {
  if (auto given = env_value("CORVANE_LAUNCHER_LOCATION_FILE")) return normalize_path(*given);
  auto data = platform::roaming_app_data();
  if (!data) return std::unexpected(std::string("Cannot locate the platform configuration folder for location.json"));
  return *data / "corvane-launcher-location" / "location.json";
}

std::expected<std::optional<Roots>, std::string> resolved_roots() {
  if (ignore_flag.load()) return std::nullopt;
  std::lock_guard guard(cache_mutex);
  if (std::holds_alternative<Unresolved>(cache)) {
    if (both_homes_set()) {
      cache = NoLocation{};
    } else if (auto file = location_file_path(); !file) {
      cache = Failed{file.error()};
    } else if (auto roots = read_location(*file); !roots) {
      cache = Failed{roots.error()};
    } else if (!*roots) {
      cache = NoLocation{};
    } else {
      cache = **roots;
    }
  }
  if (auto* failed = std::get_if<Failed>(&cache)) return std::unexpected(failed->error);
  if (auto* roots = std::get_if<Roots>(&cache)) return *roots;
  return std::nullopt;
}

fs::path launcher_home() {
  if (auto value = env_value("CORVANE_LAUNCHER_HOME")) return *value;
  if (auto roots = resolved_roots(); roots && *roots) return (*roots)->launcher;
  return app_data() / "corvane-launcher";
}

fs::path game_home() {
  if (auto value = env_value("CORVANE_HOME")) return *value;
  if (auto roots = resolved_roots(); roots && *roots) return (*roots)->game;
  return app_data() / "corvane";
}

std::expected<std::optional<Roots>, std::string> read_location(const fs::path& file) {
  if (auto normal = normalize_path(file); !normal) return std::unexpected(normal.error());
  auto location = read_location_record(file, file);
  if (!location) return std::unexpected(location.error());
  if (!*location) return std::nullopt;
  const Roots& stored = (*location)->roots;
  auto valid = validate_roots(stored);
  if (!valid) return std::unexpected(valid.error());
  if (auto safe = check_build_path(valid->build); !safe) return std::unexpected(safe.error());
  for (const fs::path* root : {&stored.launcher, &stored.game, &stored.build})
    if (!is_real_folder(*root))
      return std::unexpected(
          fmt::format("Data folder {} is missing; reconnect its drive or restore location.json", root->string()));
  return *valid;
}

std::expected<std::optional<Roots>, std::string> read_location_unchecked(const fs::path& file) {
  auto normal = normalize_path(file);
  if (!normal) return std::unexpected(normal.error());
  auto location = read_location_record(*normal, *normal);
  if (!location) return std::unexpected(location.error());
  if (!*location) return std::nullopt;
  return (*location)->roots;
}

std::expected<void, std::string> write_location(const fs::path& file, const Location& location) {
  json::OrderedJson out = json::OrderedJson::object();
  out["version"] = location.version;
  out["roots"]["launcher"] = location.roots.launcher.string();
  out["roots"]["game"] = location.roots.game.string();
  out["roots"]["build"] = location.roots.build.string();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(at(file.parent_path(), ec));
  return files::write_atomic(file, json::pretty(out), {.temp_name = "location.{pid}.{time}.new"});
}

std::expected<fs::path, std::string> normalize_path(const fs::path& path) {
  if (auto ok = absolute_without_dot_dot(path); !ok) return std::unexpected(ok.error());
  fs::path current = path;
  if (!current.has_filename() && current != current.root_path()) current = current.parent_path();
  std::vector<fs::path> aside;
  for (;;) {
    std::error_code ec;
    auto canonical = fs::canonical(current, ec);
    if (!ec) {
      fs::path out = backend::strip_verbatim_prefix(canonical);
      for (auto it = aside.rbegin(); it != aside.rend(); ++it) out /= *it;
      return out;
    }
    if (ec != std::errc::no_such_file_or_directory) return std::unexpected(at(current, ec));
    if (!current.has_filename() || current == current.root_path()) return path;
    aside.push_back(current.filename());
    current = current.parent_path();
  }
}

std::expected<fs::path, std::string> normalize_relocatable(const fs::path& path) {
  if (auto ok = absolute_without_dot_dot(path); !ok) return std::unexpected(ok.error());
  auto parts = components(path);
  fs::path acc;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& part = parts[i];
    acc /= part;
    if (part == path.root_name() || part == path.root_directory()) continue;
    std::error_code ec;
    auto st = fs::symlink_status(acc, ec);
    if (st.type() == fs::file_type::not_found) continue;
    if (ec) return std::unexpected(at(acc, ec));
    if (i + 1 == parts.size() && fs::is_symlink(st))
      return std::unexpected(fmt::format("Symbolic links and reparse points cannot be relocated: {}", acc.string()));
    auto canonical = fs::canonical(acc, ec);
    if (ec) return std::unexpected(at(acc, ec));
    acc = canonical;
  }
  return backend::strip_verbatim_prefix(acc);
}

bool path_within(const fs::path& a, const fs::path& b) {
  auto pa = components(a), pb = components(b);
  if (pb.size() > pa.size()) return false;
  return std::equal(pb.begin(), pb.end(), pa.begin(), [](const fs::path& x, const fs::path& y) { return x.native() == y.native(); });
}

bool paths_overlap(const fs::path& a, const fs::path& b) { return path_within(a, b) || path_within(b, a); }

std::expected<Roots, std::string> validate_roots(const Roots& roots) {
  Roots out;
  for (auto member : {&Roots::launcher, &Roots::game, &Roots::build}) {
    auto normal = normalize_relocatable(roots.*member);
    if (!normal) return std::unexpected(normal.error());
    out.*member = *normal;
  }
  for (auto member : {&Roots::launcher, &Roots::game, &Roots::build}) {
    const fs::path& root = out.*member;
    std::error_code ec;
    auto st = fs::status(root, ec);
    if (st.type() == fs::file_type::not_found) continue;
    if (ec) return std::unexpected(at(root, ec));
    if (!fs::is_directory(st) || is_link(root))
      return std::unexpected(fmt::format("Data root must be a folder: {}", root.string()));
  }
  bool overlap = paths_overlap(out.game, out.launcher) || paths_overlap(out.build, out.game) ||
                 (paths_overlap(out.build, out.launcher) && !path_within(out.build, out.launcher));
  if (overlap)
    return std::unexpected(std::string("Source data roots overlap; only a build folder inside/equal to launcher is supported"));
  return out;
}

std::expected<void, std::string> check_roots() {
  auto roots = resolved_roots();
  if (!roots) return std::unexpected(roots.error());
  return {};
}

std::expected<platform::FileLock, std::string> lock_migration(const fs::path& location_file, bool exclusive) {
  auto normal = normalize_path(location_file);
  if (!normal) return std::unexpected(normal.error());
  fs::path parent = normal->parent_path();
  if (parent.empty() || parent == *normal) return std::unexpected(std::string("Bootstrap needs a parent folder"));
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(at(parent, ec));
  fs::path lock_file = parent / "migration.lock";
  return open_and_lock(lock_file, exclusive, [&](bool would_block) { return lock_refusal(lock_file, would_block); });
}

std::expected<std::optional<platform::FileLock>, std::string> bootstrap_lock() {
  if (both_homes_set()) return std::nullopt;
  auto file = location_file_path();
  if (!file) return std::unexpected(file.error());
  auto lock = lock_migration(*file, false);
  if (!lock) return std::unexpected(lock.error());
  return std::optional<platform::FileLock>(std::move(*lock));
}

bool migration_lock_refused() { return lock_refused.load(); }

std::optional<std::string> pending_problem() {
  std::lock_guard guard(problem_mutex);
  return problem;
}

void set_pending_problem(std::optional<std::string> text) {
  std::lock_guard guard(problem_mutex);
  problem = std::move(text);
}

std::optional<std::string> bootstrap() {
  std::vector<std::string> problems;
  if (auto roots = resolved_roots(); !roots) {
    ignore_flag.store(true);
    problems.push_back(fmt::format("Cannot open the data folder: {}", roots.error()));
  }
  if (auto lock = bootstrap_lock()) {
    hold(std::move(*lock));
    lock_refused.store(false);
  } else {
    lock_refused.store(true);
    problems.push_back(lock.error());
  }
  std::optional<std::string> joined;
  if (!problems.empty()) joined = fmt::format("{}", fmt::join(problems, "\n"));
  set_pending_problem(joined);
  return joined;
}

std::expected<void, std::string> retry_location() {
  ignore_flag.store(false);
  {
    std::lock_guard guard(cache_mutex);
    cache = Unresolved{};
  }
  if (auto roots = resolved_roots(); !roots) {
    ignore_flag.store(true);
    set_pending_problem(roots.error());
    return std::unexpected(roots.error());
  }
  auto lock = bootstrap_lock();
  if (!lock) {
    set_pending_problem(lock.error());
    return std::unexpected(lock.error());
  }
  hold(std::move(*lock));
  lock_refused.store(false);
  set_pending_problem(std::nullopt);
  return {};
}

std::expected<void, std::string> forget_location() {
  auto file = location_file_path();
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*file, ec))) {
    fs::path old = file->parent_path() / "location.json.old";
    if (fs::exists(fs::symlink_status(old, ec))) {
      fs::remove(old, ec);
      if (ec) return std::unexpected(at(old, ec));
    }
    fs::rename(*file, old, ec);
    if (ec) return std::unexpected(at(*file, ec));
  }
  ignore_flag.store(true);
  {
    std::lock_guard guard(cache_mutex);
    cache = NoLocation{};
  }
  set_pending_problem(std::nullopt);
  return {};
}

std::optional<fs::path> launcher_link_target() {
  if (env_homes_set()) return std::nullopt;
  auto file = location_file_path();
  if (!file) return std::nullopt;
  auto stored = read_location_unchecked(*file);
  if (!stored) return std::nullopt;
  fs::path root = *stored ? (*stored)->launcher : launcher_home();
  std::error_code ec;
  auto st = fs::symlink_status(root, ec);
  if (ec || !fs::is_symlink(st)) return std::nullopt;
  auto target = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  return backend::strip_verbatim_prefix(target);
}

std::expected<void, std::string> adopt_link_target() {
  if (env_homes_set()) return std::unexpected(std::string("Data folders are set by CORVANE_LAUNCHER_HOME or CORVANE_HOME"));
  auto file = location_file_path();
  if (!file) return std::unexpected(file.error());
  // This process's own shared lock would stand in the way of the exclusive one: let it go
  // for the adoption and take it again afterwards.
  bool had_own = false;
  {
    std::lock_guard guard(lock_mutex);
    had_own = held_lock.has_value();
    held_lock.reset();
  }
  auto take_own_again = [&] {
    if (!had_own) return;
    if (auto again = bootstrap_lock(); again) hold(std::move(*again));
  };
  auto lock = lock_migration(*file, true);
  if (!lock) {
    take_own_again();
    return std::unexpected(lock.error());
  }
  auto result = [&]() -> std::expected<void, std::string> {
    auto stored = read_location_unchecked(*file);
    if (!stored) return std::unexpected(stored.error());
    Roots roots = *stored ? **stored : Roots{launcher_home(), game_home(), backend::toolchain_safe_root()};
    std::error_code ec;
    auto st = fs::symlink_status(roots.launcher, ec);
    if (ec) return std::unexpected(at(roots.launcher, ec));
    if (!fs::is_symlink(st))
      return std::unexpected(fmt::format("The launcher data folder is not a link: {}", roots.launcher.string()));
    auto target = fs::canonical(roots.launcher, ec);
    if (ec) return std::unexpected(at(roots.launcher, ec));
    target = backend::strip_verbatim_prefix(target);
    if (components(roots.build) == components(roots.launcher)) roots.build = target;
    roots.launcher = target;
    auto valid = validate_roots(roots);
    if (!valid) return std::unexpected(valid.error());
    if (auto safe = check_build_path(valid->build); !safe) return std::unexpected(safe.error());
    for (auto member : {&Roots::launcher, &Roots::game, &Roots::build}) {
      if (is_real_folder((*valid).*member)) continue;
      fs::create_directories((*valid).*member, ec);
      if (ec) return std::unexpected(at((*valid).*member, ec));
    }
    auto again = validate_roots(*valid);
    if (!again) return std::unexpected(again.error());
    return write_location(*file, Location{1, *again});
  }();
  release_lock(*lock);
  take_own_again();
  return result;
}

std::expected<platform::FileLock, std::string> lock_relocation(const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(at(destination, ec));
  fs::path lock_file = destination / ".relocation.lock";
  if (is_link(lock_file))
    return std::unexpected(fmt::format("Symbolic links and reparse points cannot be relocated: {}", lock_file.string()));
  return open_and_lock(lock_file, true,
                       [&](bool) { return fmt::format("Another move is using {}", destination.string()); });
}

void release_lock(platform::FileLock& lock) { lock.release(); }

void reset_for_tests() {
  if constexpr (!test_hooks::enabled) return;
  ignore_flag.store(false);
  {
    std::lock_guard guard(cache_mutex);
    cache = Unresolved{};
  }
  set_pending_problem(std::nullopt);
  hold(std::nullopt);
}

std::expected<bool, std::string> destination_is_empty(const fs::path& folder) {
  std::error_code ec;
  auto st = fs::status(folder, ec);
  if (st.type() == fs::file_type::not_found) return true;
  if (ec) return std::unexpected(at(folder, ec));
  if (!fs::is_directory(st)) return false;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto type = it->symlink_status(ec).type();
    if (ec) break;
    bool leftover = (name == ".relocation.lock" && type == fs::file_type::regular) ||
                    (name.starts_with(".relocation-staging") && type == fs::file_type::directory);
    if (!leftover) return false;
  }
  if (ec) return std::unexpected(at(folder, ec));
  return true;
}

std::optional<std::string> leftover_staging_notice(const fs::path& target, const std::optional<fs::path>& leave_out) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(target, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& entry = it->path();
    if (!entry.filename().string().starts_with(".relocation-staging")) continue;
    if (leave_out && entry == *leave_out) continue;
    found.push_back(entry);
  }
  if (ec) found.clear();
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (const auto& p : found) names.push_back(p.string());
  return i18n::format("Corvane left these folders in {target} as they were: {folders}",
                      {{"target", target.string()}, {"folders", fmt::format("{}", fmt::join(names, ", "))}});
}

std::expected<void, std::string> check_build_path(const fs::path& path) {
  const std::string& s = path.native();
  bool safe = backend::is_plain_ascii_path(path);
  for (char c : s)
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') safe = false;
  if (safe) return {};
  return std::unexpected(i18n::format(
      "Windows build tools cannot use the build folder \"{path}\" because its full path contains spaces, other "
      "whitespace, or non-ASCII characters. Choose an empty destination whose full path uses English letters, "
      "numbers, underscores or hyphens, for example D:\\Corvane_Data. Check every parent folder too.",
      {{"path", path.string()}}));
}

std::expected<fs::path, std::string> windows_build_folder(const Roots& current, const fs::path& destination,
                                                          const fs::path& location_file) {
  std::vector<fs::path> candidates;
  for (fs::path p = destination;; p = p.parent_path()) {
    candidates.push_back(p);
    if (!p.has_relative_path()) break;
  }
  for (fs::path p = current.build;; p = p.parent_path()) {
    candidates.push_back(p);
    if (!p.has_relative_path()) break;
  }
  std::random_device seed;
  std::mt19937_64 random(seed());
  auto random_name = [&] {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "corvane-build-";
    for (int i = 0; i < 6; ++i) name += alphabet[random() % alphabet.size()];
    return name;
  };
  for (const auto& candidate : candidates) {
    auto k = normalize_relocatable(candidate);
    if (!k || !is_real_folder(*k) || !check_build_path(*k)) continue;
    if (path_within(*k, current.launcher) || path_within(*k, current.game) || path_within(*k, current.build)) continue;
    std::optional<fs::path> made;
    for (int attempt = 0; attempt < 64 && !made; ++attempt) {
      std::error_code ec;
      fs::path t = *k / random_name();
      if (fs::create_directory(t, ec)) made = t;
      else if (ec) break;  // not writable: the next candidate
    }
    if (!made) continue;
    auto remove_made = [&] {
      std::error_code ec;
      fs::remove_all(*made, ec);
    };
    auto t = normalize_relocatable(*made);
    if (!t) {
      remove_made();
      return std::unexpected(t.error());
    }
    if (auto safe = check_build_path(*t); !safe) {
      remove_made();
      return std::unexpected(safe.error());
    }
    auto f = normalize_path(location_file);
    if (!f) {
      remove_made();
      return std::unexpected(f.error());
    }
    if (paths_overlap(*t, *f) || paths_overlap(*t, destination)) {
      remove_made();
      continue;
    }
    return *t / "build";
  }
  return std::unexpected(std::string(i18n::translate(
      "Could not create a Windows-compatible build folder. Choose a destination with a writable parent folder whose "
      "full path contains only ASCII characters and no spaces.")));
}

}  // namespace corvane::data_location
