#include "relocation/move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <thread>

#include "backend/paths.hpp"
#include "backend/self_update.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "corvane/platform/process.hpp"
#include "i18n/i18n.hpp"

namespace corvane::relocation {
namespace fs = std::filesystem;
using data_location::Roots;

namespace {

std::string path_error(const fs::path& path, int err) { return fmt::format("{}: {}", path.string(), std::strerror(err)); }
std::string path_error(const fs::path& path, const std::error_code& ec) {
  return fmt::format("{}: {}", path.string(), ec.message());
}
std::string link_refusal(const fs::path& path) {
  return fmt::format("Symbolic links and reparse points cannot be relocated: {}", path.string());
}

void report(std::string_view text) {
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}
bool is_plain_folder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// An fd that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr std::size_t block_size = 256 * 1024;

std::expected<std::string, std::string> digest_of(int fd, const fs::path& path, std::vector<std::byte>& buffer) {
  digest::Hasher hasher(digest::Algorithm::sha256);
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(path_error(path, errno));
    if (got == 0) break;
    hasher.update(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)));
    offset += got;
  }
  return hasher.finish_hex();
}

// Copies a regular file to a new file and compares the SHA-256 of the bytes read from the
// source with that of the copy read back.
std::expected<void, std::string> copy_file_verified(const fs::path& source, const fs::path& target,
                                                    const struct stat& before, std::vector<std::byte>& buffer) {
  Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd < 0) return std::unexpected(errno == ELOOP ? link_refusal(source) : path_error(source, errno));
  Fd out(::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return std::unexpected(path_error(target, errno));
  digest::Hasher source_hash(digest::Algorithm::sha256);
  for (;;) {
    ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(path_error(source, errno));
    if (got == 0) break;
    source_hash.update(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got)));
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(path_error(target, errno));
      done += put;
    }
  }
  auto copied = digest_of(out.fd, target, buffer);
  if (!copied) return std::unexpected(copied.error());
  if (source_hash.finish_hex() != *copied)
    return std::unexpected(fmt::format("Copy verification failed for {}", source.string()));
  struct stat after {};
  if (::fstat(in.fd, &after) != 0) return std::unexpected(path_error(source, errno));
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_ino != before.st_ino)
    return std::unexpected(
        fmt::format("Source changed during copying: {}; stop all writers and retry", source.string()));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (::fchmod(out.fd, before.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0)
    return std::unexpected(path_error(target, errno));
  return {};
}

struct TreeCopy {
  const std::vector<fs::path>& leave_out;
  std::vector<std::byte> buffer = std::vector<std::byte>(block_size);

  bool left_out(const fs::path& path) const {
    return std::any_of(leave_out.begin(), leave_out.end(), [&](const fs::path& p) { return p == path; });
  }

  std::expected<void, std::string> copy(const fs::path& source, const fs::path& target) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        if (::mkdir(target.c_str(), 0700) != 0) return std::unexpected(path_error(target, errno));
        return {};
      }
      return std::unexpected(path_error(source, errno));
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(link_refusal(source));
    if (S_ISREG(st.st_mode)) {
      if (auto done = copy_file_verified(source, target, st, buffer); !done) return done;
      report("Verified file");
      return {};
    }
    if (!S_ISDIR(st.st_mode))
      return std::unexpected(fmt::format("{}: neither a file nor a folder; remove it before moving data",
                                         source.string()));
    if (::mkdir(target.c_str(), 0700) != 0) return std::unexpected(path_error(target, errno));
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
    if (ec) return std::unexpected(path_error(source, ec));
    for (const auto& entry : entries) {
      if (left_out(entry)) continue;
      struct stat est {};
      // A socket is an open channel of a running program, not data.
      if (::lstat(entry.c_str(), &est) == 0 && S_ISSOCK(est.st_mode)) continue;
      if (auto done = copy(entry, target / entry.filename()); !done) return done;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(target.c_str(), st.st_mode & 07777) != 0 || ::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
      return std::unexpected(path_error(target, errno));
    return {};
  }
};

// Link targets compare as written.
std::optional<fs::path> link_target(const fs::path& link) {
  std::error_code ec;
  auto target = fs::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target;
}

bool made_by_launcher(const fs::path& target, const fs::path& launcher_root, const fs::path& destination,
                      const fs::path& relative) {
  return target == launcher_root / "server-runtime" / relative || target == destination / "server-runtime" / relative;
}

void walk_strings(json::OrderedJson& value, const std::function<void(json::OrderedJson&)>& visit) {
  if (value.is_string()) {
    visit(value);
  } else if (value.is_array() || value.is_object()) {
    for (auto& item : value) walk_strings(item, visit);
  }
}

std::expected<void, std::string> write_in_place(const fs::path& file, const std::string& text) {
  Fd out(::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (out.fd < 0) return std::unexpected(path_error(file, errno));
  for (std::size_t done = 0; done < text.size();) {
    ssize_t put = ::write(out.fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return std::unexpected(path_error(file, errno));
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(out.fd) != 0) return std::unexpected(path_error(file, errno));
  return {};
}

bool within_any(const fs::path& path, const Roots& roots) {
  return data_location::path_within(path, roots.launcher) || data_location::path_within(path, roots.game) ||
         data_location::path_within(path, roots.build);
}

// Other JSON records of the copied launcher root that name a path in the old roots: the move
// cannot know what they mean, so it names them before the switch.
void report_unknown_records(const fs::path& staging_launcher, const Roots& current, const fs::path& final_launcher) {
  std::error_code ec;
  fs::recursive_directory_iterator it(staging_launcher, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (it.depth() == 0 && (path.filename() == "settings.json" || path.filename() == "servers.json" ||
                            path.filename() == "instances.json"))
      continue;
    if (path.extension() != ".json" || !it->is_regular_file(ec)) continue;
    auto text = files::read(path, 16u << 20);
    if (!text) continue;
    auto doc = json::OrderedJson::parse(*text, nullptr, false);
    if (doc.is_discarded()) continue;
    std::optional<std::string> found;
    walk_strings(doc, [&](json::OrderedJson& v) {
      const auto& s = v.get_ref<const std::string&>();
      if (!found && s.starts_with('/') && within_any(fs::path(s), current)) found = s;
    });
    if (found)
      report(i18n::format("{file} names {path} in the old data folders; the move did not rewrite it",
                          {{"file", (final_launcher / path.lexically_relative(staging_launcher)).string()}, {"path", *found}}));
  }
}

bool destination_counts_empty(const fs::path& destination) {
  auto empty = data_location::destination_is_empty(destination);
  return empty && *empty;
}

std::string failure_text(const std::string& error, const fs::path& destination, const fs::path& build,
                         const std::optional<fs::path>& staging) {
  const bool empty = destination_counts_empty(destination);
  std::string text = i18n::format(
      empty ? "{error}. Original data was kept. Partial copies may remain in {target} and {build}. Retry with the "
              "same folder or another empty one"
            : "{error}. Original data was kept. Partial copies may remain in {target} and {build}; choose an empty "
              "folder to retry",
      {{"error", error}, {"target", destination.string()}, {"build", build.string()}});
  if (auto note = data_location::leftover_staging_notice(destination, staging))
    text = fmt::format("{}. {}", text, *note);
  return text;
}

struct Plan {
  fs::path destination;
  fs::path location_file;
  Roots current;
  Roots final_roots;
  bool build_elsewhere = false;
  bool build_inside = false;
};

// Flushes everything written on the staging folder's file system.
std::expected<void, std::string> sync_tree(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0 || ::syncfs(fd.fd) != 0) return std::unexpected(path_error(folder, errno));
  return {};
}

std::expected<void, std::string> copy_and_commit(const Plan& plan, std::optional<fs::path>& staging_made) {
  const auto& D = plan.destination;
  const auto& O = plan.current;
  const auto& F = plan.final_roots;
  std::error_code ec;
  fs::create_directories(D, ec);
  if (ec) return std::unexpected(path_error(D, ec));
  std::string pattern = (D / ".relocation-staging-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(path_error(D, errno));
  const fs::path S = pattern;
  staging_made = S;
  if (!destination_counts_empty(D)) {
    fs::remove(S, ec);
    if (ec) return std::unexpected(path_error(S, ec));
    staging_made.reset();
    return std::unexpected(fmt::format("Another move is using {}", D.string()));
  }
  const fs::path build_rel = plan.build_inside ? O.build.lexically_relative(O.launcher) : fs::path();
  fs::path staging_build = plan.build_elsewhere ? F.build
                           : plan.build_inside  ? (build_rel == "." ? S / "launcher" : S / "launcher" / build_rel)
                                                : S / "build";

  report("Copying and verifying launcher data");
  auto links = scan_server_links(O.launcher, D);
  if (!links) return std::unexpected(links.error());
  std::vector<fs::path> leave_out = server_link_paths(*links, O.launcher);
  for (const char* name : {"libraries", "assets"})
    if (auto p = O.launcher / "linked-minecraft" / name; is_link(p)) leave_out.push_back(p);
  if (plan.build_elsewhere && plan.build_inside && O.build != O.launcher) leave_out.push_back(O.build);
  if (auto done = copy_verified_tree(O.launcher, S / "launcher", plan.location_file, leave_out); !done) return done;

  report("Copying and verifying game data");
  if (auto done = copy_verified_tree(O.game, S / "game", plan.location_file, game_cache_folders(O.game)); !done)
    return done;

  if (!plan.build_elsewhere && plan.build_inside) {
    fs::create_directories(staging_build, ec);
    if (ec) return std::unexpected(path_error(staging_build, ec));
  } else {
    report("Copying and verifying build data");
    if (auto done = copy_verified_tree(O.build, staging_build, plan.location_file, {}); !done) return done;
  }

  if (auto clear = check_nothing_running(O); !clear) return clear;
  if (auto rewritten = rewrite_records(S / "launcher", O, F); !rewritten) return rewritten;
  report_unknown_records(S / "launcher", O, F.launcher);

  report("Committing data location");
  // Every copy reaches the disk before any of it is put in place.
  if (auto synced = sync_tree(S); !synced) return synced;
  if (plan.build_elsewhere)
    if (auto synced = sync_tree(F.build); !synced) return synced;
  std::vector<std::string> names = {"launcher", "game"};
  if (!plan.build_elsewhere && !plan.build_inside && fs::exists(S / "build", ec)) names.push_back("build");
  for (const auto& name : names) {
    // The rename itself refuses an entry that appeared meanwhile.
    if (::renameat2(AT_FDCWD, (S / name).c_str(), AT_FDCWD, (D / name).c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return std::unexpected(fmt::format("{} already exists", (D / name).string()));
      return std::unexpected(path_error(S / name, errno));
    }
  }
  if (::rmdir(S.c_str()) != 0) return std::unexpected(path_error(S, errno));
  staging_made.reset();
  if (auto synced = files::sync_folder(D); !synced) return synced;
  if (auto restored = restore_server_links(*links, F.launcher); !restored) return restored;
  return data_location::write_location(plan.location_file, {.version = 1, .roots = F});
}

std::optional<std::string> variable(const std::vector<std::string>& environment, std::string_view name) {
  for (const auto& entry : environment)
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// Another launcher of this program works on these roots when its location file is ours, or
// its home variables name one of the roots.
bool uses_same_data(const platform::ProcessInfo& process, const Roots& roots) {
  for (const char* name : {"CORVANE_LAUNCHER_HOME", "CORVANE_HOME"})
    if (auto home = variable(process.environment, name); home && !home->empty() && within_any(*home, roots))
      return true;
  auto ours = data_location::location_file_path();
  auto theirs = variable(process.environment, "CORVANE_LAUNCHER_LOCATION_FILE");
  const char* own_setting = std::getenv("CORVANE_LAUNCHER_LOCATION_FILE");
  if (!theirs || theirs->empty()) return !own_setting || !*own_setting;  // both use the default one
  return ours && data_location::path_within(*theirs, *ours) && data_location::path_within(*ours, *theirs);
}

}  // namespace

std::expected<void, std::string> check_nothing_running(const Roots& roots) {
  // Launchers of the same program; the migration lock already keeps out those that share the
  // location file, this also covers one started with the home variables.
  const fs::path own_program = backend::program_path();
  std::array<std::string, 3> root_texts = {lower_ascii(roots.launcher.string()), lower_ascii(roots.game.string()),
                                           lower_ascii(roots.build.string())};
  for (const auto& process : platform::user_processes()) {
    std::string name = lower_ascii(process.name);
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    // What ties a process to this data: its program, arguments, working folder or environment.
    std::string text = lower_ascii(process.executable.string() + " " + process.command_line + " " +
                                   process.working_folder.string());
    for (const auto& entry : process.environment) text += " " + lower_ascii(entry);
    const bool uses_roots = std::any_of(root_texts.begin(), root_texts.end(), [&](const std::string& root) {
      return !root.empty() && text.find(root) != std::string::npos;
    });
    // A game, server or build of another data home (another user's copy, a test) is not in the way.
    if ((name == "corvane-client" || name == "corvane-server" || name == "corvane-prepare") && uses_roots)
      return std::unexpected(fmt::format("Close games, servers and native builds before moving data ({} is running).", name));
    const bool launcher = name.starts_with("corvane-launcher");
    if (launcher && !process.executable.empty() && process.executable == own_program && uses_same_data(process, roots))
      return std::unexpected(fmt::format("Close games, servers and native builds before moving data ({} is running).", name));
    static constexpr std::array<std::string_view, 6> tools = {"java", "javaw", "cargo", "rustc", "corvane-mixins",
                                                              "corvane-launcher"};
    if (!launcher && std::find(tools.begin(), tools.end(), name) == tools.end()) continue;
    if (uses_roots)
      return std::unexpected(
          fmt::format("Close games, servers and native builds before moving data ({} is running).", name));
  }
  return {};
}

std::expected<ServerLinks, std::string> scan_server_links(const fs::path& launcher_root, const fs::path& destination) {
  const fs::path R = launcher_root / "server-runtime";
  auto refuse = [](const fs::path& p) {
    return std::unexpected(fmt::format(
        "{} is a link Corvane did not make; remove it, or set the servers up again, before moving data", p.string()));
  };
  if (is_link(R)) return refuse(R);
  ServerLinks links;
  if (!is_plain_folder(launcher_root) || !is_plain_folder(R)) return links;
  if (auto current = R / "current"; is_link(current)) {
    auto target = link_target(current);
    if (!target) return refuse(current);
    std::string name = target->filename().string();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        !made_by_launcher(*target, launcher_root, destination, fs::path("releases") / name) ||
        !is_plain_folder(R / "releases" / name))
      return refuse(current);
    links.current = name;
  }
  if (is_plain_folder(R / "releases")) {
    std::error_code ec;
    for (fs::directory_iterator it(R / "releases", ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      const auto& entry = it->path();
      const auto link = entry / ".local" / "corvane-client";
      if (!is_plain_folder(entry) || !is_plain_folder(entry / ".local") || !is_link(link)) continue;
      auto target = link_target(link);
      if (!target || !made_by_launcher(*target, launcher_root, destination, "game-files/corvane-client") ||
          !is_plain_folder(R / "game-files") || !is_plain_folder(R / "game-files" / "corvane-client"))
        return refuse(link);
      links.releases.push_back(entry.filename().string());
    }
    if (ec) return std::unexpected(path_error(R / "releases", ec));
  }
  return links;
}

std::vector<fs::path> server_link_paths(const ServerLinks& links, const fs::path& launcher_root) {
  const fs::path R = launcher_root / "server-runtime";
  std::vector<fs::path> out;
  if (links.current) out.push_back(R / "current");
  for (const auto& name : links.releases) out.push_back(R / "releases" / name / ".local" / "corvane-client");
  return out;
}

std::expected<void, std::string> restore_server_links(const ServerLinks& links, const fs::path& launcher_root) {
  const fs::path R = launcher_root / "server-runtime";
  std::vector<std::pair<fs::path, fs::path>> wanted;
  for (const auto& name : links.releases)
    wanted.emplace_back(R / "releases" / name / ".local" / "corvane-client", R / "game-files" / "corvane-client");
  if (links.current) wanted.emplace_back(R / "current", R / "releases" / *links.current);
  for (const auto& [link, target] : wanted) {
    std::error_code ec;
    fs::create_directory_symlink(target, link, ec);
    if (ec) return std::unexpected(fmt::format("{} → {}: {}", link.string(), target.string(), ec.message()));
    auto back = link_target(link);
    if (!is_link(link) || !back || *back != target || !is_plain_folder(link.parent_path()) || !is_plain_folder(target))
      return std::unexpected(fmt::format("{} was not made again", link.string()));
  }
  return {};
}

std::vector<fs::path> game_cache_folders(const fs::path& game_root) {
  std::vector<fs::path> out;
  auto add = [&](const fs::path& p) {
    if (is_plain_folder(p)) out.push_back(p);
  };
  add(game_root / ".corvane-cache");
  auto each = [&](const fs::path& folder, const fs::path& inner) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const auto& entry : entries) add(entry / inner);
  };
  each(game_root / "instances", ".corvane-cache");
  each(game_root / "ports", fs::path("home") / ".corvane-cache");
  each(game_root / "corvane-packs", fs::path("home") / ".corvane-cache");
  return out;
}

void rewrite_path_value(json::OrderedJson& value, const Roots& current, const Roots& final_roots) {
  if (!value.is_string()) return;
  const fs::path path = value.get<std::string>();
  if (!path.is_absolute()) return;
  std::array<std::pair<fs::path, fs::path>, 3> pairs = {std::pair{current.launcher, final_roots.launcher},
                                                        std::pair{current.game, final_roots.game},
                                                        std::pair{current.build, final_roots.build}};
  auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) { return depth(a.first) > depth(b.first); });
  for (const auto& [old_root, new_root] : pairs) {
    auto rest = backend::path_below(path, old_root);
    if (!rest) continue;
    value = (rest->empty() || *rest == "." ? new_root : new_root / *rest).string();
    return;
  }
}

std::expected<void, std::string> rewrite_records(const fs::path& staging_launcher, const Roots& current,
                                                 const Roots& final_roots) {
  for (const char* name : {"settings.json", "servers.json", "instances.json"}) {
    const fs::path file = staging_launcher / name;
    if (is_link(file)) return std::unexpected(link_refusal(file));
    auto text = files::read_raw(file, 64u << 20);
    if (!text) {
      if (text.error().missing()) continue;
      return std::unexpected(fmt::format("{}: {}", file.string(), text.error().reason));
    }
    json::OrderedJson doc;
    try {
      doc = json::OrderedJson::parse(*text);
    } catch (const std::exception& e) {
      return std::unexpected(fmt::format("{}: {}", file.string(), e.what()));
    }
    // Every string that names a place in the old roots moves with them, not only the
    // members known today.
    walk_strings(doc, [&](json::OrderedJson& v) { rewrite_path_value(v, current, final_roots); });
    if (auto written = write_in_place(file, doc.dump(2)); !written) return written;
  }
  return {};
}

std::expected<void, std::string> copy_verified_tree(const fs::path& source, const fs::path& target,
                                                    const fs::path& location_file,
                                                    const std::vector<fs::path>& leave_out) {
  std::vector<fs::path> skipped = leave_out;
  const fs::path beside = location_file.parent_path();
  skipped.push_back(location_file);
  skipped.push_back(beside / "migration.lock");
  skipped.push_back(beside / "location.json.new");
  TreeCopy copy{skipped};
  return copy.copy(source, target);
}

std::expected<Roots, std::string> move_data(const std::optional<fs::path>& destination, const Roots& current) {
  if (!destination) return std::unexpected(std::string("--relocate-data needs an empty destination folder"));
  if (data_location::env_homes_set())
    return std::unexpected(std::string("Unset CORVANE_LAUNCHER_HOME and CORVANE_HOME before moving data"));
  auto location_file = data_location::location_file_path();
  if (!location_file) return std::unexpected(location_file.error());

  auto started = std::chrono::steady_clock::now();
  auto move_lock = data_location::lock_migration(*location_file, true);
  while (!move_lock && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    move_lock = data_location::lock_migration(*location_file, true);
  }
  if (!move_lock) return std::unexpected(move_lock.error());

  if (auto valid = data_location::validate_roots(current); !valid) return std::unexpected(valid.error());
  auto stored = data_location::read_location(*location_file);
  if (!stored) return std::unexpected(stored.error());
  auto same = [](const fs::path& a, const fs::path& b) {
    return data_location::path_within(a, b) && data_location::path_within(b, a);
  };
  if (*stored && (!same((*stored)->launcher, current.launcher) || !same((*stored)->game, current.game) ||
                  !same((*stored)->build, current.build)))
    return std::unexpected(
        std::string("Data location changed while waiting; restart the launcher and retry the move"));
  auto D = data_location::normalize_relocatable(*destination);
  if (!D) return std::unexpected(D.error());
  for (const auto& part : *D)
    if (part.string().starts_with(".relocation-staging"))
      return std::unexpected(fmt::format(
          "Destination {} has a .relocation-staging folder in its path; choose another folder", D->string()));
  auto location_abs = data_location::normalize_path(*location_file);
  for (const auto& other : {current.launcher, current.game, current.build, location_abs.value_or(*location_file)})
    if (data_location::paths_overlap(*D, other))
      return std::unexpected(
          fmt::format("Destination {} overlaps existing data or its bootstrap {}", D->string(), other.string()));
  auto empty = data_location::destination_is_empty(*D);
  if (!empty) return std::unexpected(empty.error());
  if (!*empty) return std::unexpected(fmt::format("Destination {} must be an empty folder", D->string()));
  auto relocation_lock = data_location::lock_relocation(*D);
  if (!relocation_lock) return std::unexpected(relocation_lock.error());

  Plan plan{.destination = *D, .location_file = *location_file, .current = current, .final_roots = {}};
  plan.final_roots.launcher = *D / "launcher";
  plan.final_roots.game = *D / "game";
  plan.build_inside = data_location::path_within(current.build, current.launcher);
  if (plan.build_inside) {
    auto rest = current.build.lexically_relative(current.launcher);
    plan.final_roots.build = rest.empty() || rest == "." ? plan.final_roots.launcher : plan.final_roots.launcher / rest;
  } else {
    plan.final_roots.build = *D / "build";
  }
  if (!data_location::check_build_path(plan.final_roots.build)) {
    auto safe = data_location::windows_build_folder(current, *D, *location_file);
    if (!safe) return std::unexpected(safe.error());
    plan.final_roots.build = *safe;
    plan.build_elsewhere = true;
  }

  std::optional<fs::path> staging;
  auto done = copy_and_commit(plan, staging);
  if (!done) return std::unexpected(failure_text(done.error(), plan.destination, plan.final_roots.build, staging));
  return plan.final_roots;
}

}  // namespace corvane::relocation
