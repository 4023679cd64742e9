// Quiet install and uninstall. On Linux the install record is a small JSON file in the user's
// data folder with the members of the registry entry, plus the list of what setup made, so an
// uninstall removes only that.
#include "windows_registration/install.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "backend/data_location.hpp"
#include "backend/paths.hpp"
#include "backend/self_update.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "corvane/platform/folders.hpp"
#include "corvane/platform/process.hpp"
#include "shortcut/shortcut.hpp"

namespace corvane::windows_registration {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view version_label = "0.2.109-mirror.3";
constexpr std::string_view program_name = "corvane-launcher";
constexpr std::string_view folder_name = "Corvane Launcher";

bool has(const std::vector<std::string>& args, std::string_view word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

fs::path data_folder() {
  if (auto roaming = platform::roaming_app_data()) return *roaming;
  return fs::temp_directory_path();
}

fs::path in_named_folder(const fs::path& folder) {
  return text::ascii_lower(folder.filename().string()) == text::ascii_lower(std::string(folder_name))
             ? folder
             : folder / folder_name;
}

std::expected<void, std::string> write_record(const InstallRecord& record) {
  const fs::path program = record.install_dir / program_name;
  const std::string quoted = fmt::format("\"{}\"", program.string());
  std::error_code ec;
  auto size = fs::file_size(program, ec);
  char date[16] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  json::OrderedJson out = json::OrderedJson::object();
  out["DisplayName"] = "Corvane Launcher";
  out["DisplayVersion"] = record.version;
  out["Publisher"] = "Corvane";
  out["InstallLocation"] = record.install_dir.string();
  out["DisplayIcon"] = program.string() + ",0";
  out["UninstallString"] = quoted + " uninstall";
  out["QuietUninstallString"] = quoted + " uninstall --quiet";
  out["URLInfoAbout"] = "https://corvane.example/launcher";
  out["InstallDate"] = date;
  out["EstimatedSize"] = ec ? 0 : static_cast<std::uint32_t>(size / 1024);
  out["NoModify"] = 1;
  out["NoRepair"] = 1;
  out["InstallDir"] = record.install_dir.string();
  out["Version"] = record.version;
  json::OrderedJson made = json::OrderedJson::array();
  for (const auto& file : record.files) made.push_back(file.string());
  out["Files"] = made;
  out["MadeFolder"] = record.made_folder;
  fs::create_directories(install_record_path().parent_path(), ec);
  return files::write_atomic(install_record_path(), out.dump(2) + "\n");
}

// The manifest's entries are paths setup made; only plain names directly in the folder count.
std::vector<fs::path> own_files(const InstallRecord& record) {
  std::vector<fs::path> out;
  for (const auto& file : record.files)
    if (file.parent_path() == record.install_dir && !file.filename().empty()) out.push_back(file);
  return out;
}

// Shortcuts setup made elsewhere; a desktop entry goes only while it still starts this copy.
std::vector<fs::path> own_shortcuts(const InstallRecord& record) {
  std::vector<fs::path> out;
  const std::string program = (record.install_dir / program_name).string();
  for (const auto& file : record.files) {
    if (file.parent_path() == record.install_dir || !file.is_absolute()) continue;
    if (file.extension() == ".desktop") {
      std::ifstream in(file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find(program) == std::string::npos) continue;
    }
    out.push_back(file);
  }
  return out;
}

// Leftovers of an install of the program file: its lock, staged and previous copies.
bool install_leftover(const std::string& name) {
  const std::string base(program_name);
  if (name == base + ".lock") return true;
  for (std::string_view prefix : {".update-", ".old-"}) {
    std::string head = base + std::string(prefix);
    if (!name.starts_with(head)) continue;
    std::string rest = name.substr(head.size());
    return !rest.empty() && rest.find_first_not_of("0123456789-") == std::string::npos;
  }
  return false;
}

void remove_file_noting(const fs::path& file, std::vector<std::string>& not_removed) {
  std::error_code ec;
  fs::remove(file, ec);  // a link goes as a link
  if (ec && ec != std::errc::no_such_file_or_directory) not_removed.push_back(fmt::format("{}: {}", file.string(), ec.message()));
}

void remove_tree_noting(const fs::path& tree, std::vector<std::string>& not_removed) {
  if (auto removed = platform::remove_tree(tree); !removed) not_removed.push_back(removed.error());
}

// Inode of the migration lock file, to tell a process that holds it exclusively (a data move).
std::vector<std::uint64_t> exclusive_lock_holders() {
  std::vector<std::uint64_t> out;
  auto file = data_location::location_file_path();
  if (!file) return out;
  struct stat st {};
  if (::stat((file->parent_path() / "migration.lock").c_str(), &st) != 0) return out;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream in(line);
    std::string id, kind, advisory, mode, pid, where;
    if (!(in >> id >> kind >> advisory >> mode >> pid >> where) || kind != "FLOCK" || mode != "WRITE") continue;
    auto colon = where.rfind(':');
    if (colon == std::string::npos || where.substr(colon + 1) != std::to_string(st.st_ino)) continue;
    out.push_back(std::strtoull(pid.c_str(), nullptr, 10));
  }
  return out;
}

}  // namespace

fs::path install_record_path() { return data_folder() / "corvane-launcher-install" / "install.json"; }

fs::path install_dir() {
  if (const char* dir = std::getenv("CORVANE_LAUNCHER_SETUP_DIR"); dir && *dir) return in_named_folder(dir);
  return data_folder() / "Programs" / folder_name;
}

std::optional<InstallRecord> read_install_record() {
  auto text = files::read(install_record_path(), 1u << 20);
  if (!text) return std::nullopt;
  auto doc = json::OrderedJson::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("InstallDir") || !doc["InstallDir"].is_string()) return std::nullopt;
  InstallRecord record;
  record.install_dir = doc["InstallDir"].get<std::string>();
  if (doc.contains("Version") && doc["Version"].is_string()) record.version = doc["Version"].get<std::string>();
  if (doc.contains("Files") && doc["Files"].is_array())
    for (const auto& file : doc["Files"])
      if (file.is_string()) record.files.emplace_back(file.get<std::string>());
  if (doc.contains("MadeFolder") && doc["MadeFolder"].is_boolean()) record.made_folder = doc["MadeFolder"].get<bool>();
  return record;
}

std::vector<std::uint64_t> running_launchers(const fs::path& program) {
  std::vector<std::uint64_t> out;
  const auto moving = exclusive_lock_holders();
  for (const auto& process : platform::user_processes())
    if (process.executable == program && std::find(moving.begin(), moving.end(), process.pid) == moving.end())
      out.push_back(process.pid);
  std::sort(out.begin(), out.end());
  return out;
}

std::expected<void, std::string> install_program_file(const fs::path& source, const fs::path& target) {
  const fs::path folder = target.parent_path();
  const std::string name = target.filename().string();
  auto lock = platform::FileLock::try_acquire(folder / (name + ".lock"), platform::FileLock::Mode::exclusive);
  if (!lock || !lock->held())
    return std::unexpected(fmt::format("Could not lock {}: {}", (folder / (name + ".lock")).string(),
                                       lock ? "it is held by another install" : lock.error()));
  const auto pid = ::getpid();
  const fs::path staged = folder / fmt::format("{}.update-{}", name, pid);
  fs::path previous;
  for (int n = 0; n < 100; ++n) {
    previous = folder / fmt::format("{}.old-{}-{}", name, pid, n);
    std::error_code ec;
    if (n == 99 || !fs::exists(fs::symlink_status(previous, ec))) break;
  }
  std::error_code ec;
  fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(staged, fs::perms(0755), ec);
  if (ec) {
    fs::remove(staged, ec);
    return std::unexpected(error_text(ec));
  }
  fs::rename(target, previous, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    return std::unexpected(error_text(ec));
  }
  fs::rename(staged, target, ec);
  std::error_code ignored;
  if (ec) {
    fs::rename(previous, target, ignored);
    fs::remove(staged, ignored);
    return std::unexpected(error_text(ec));
  }
  fs::remove(previous, ignored);
  return {};
}

int quiet_install(const std::vector<std::string>& args) {
  auto fail = [](const std::string& text) {
    fmt::print(stderr, "{}\n", text);
    return 1;
  };
  auto earlier = read_install_record();
  fs::path folder = install_dir();
  if (earlier && fs::is_regular_file(fs::symlink_status(earlier->install_dir / program_name))) folder = earlier->install_dir;
  if (auto dir = std::find(args.begin(), args.end(), "--dir"); dir != args.end() && dir + 1 != args.end())
    folder = in_named_folder(fs::path(*(dir + 1)));
  folder = fs::absolute(folder);
  const fs::path running = backend::program_path();
  if (!folder.has_filename() || folder == folder.root_path())
    return fail(fmt::format("{} is not a folder to install in.", folder.string()));
  InstallRecord record;
  record.install_dir = folder;
  record.version = std::string(version_label);
  if (earlier && earlier->install_dir == folder) {
    record.files = earlier->files;
    record.made_folder = earlier->made_folder;
  }
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) record.made_folder = true;
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("{}: {}", folder.string(), error_text(ec)));
  const fs::path program = folder / program_name;
  // A file setup did not make stays the user's: setup never takes one over.
  const bool ours = std::find(record.files.begin(), record.files.end(), program) != record.files.end();
  if (!ours && fs::exists(fs::symlink_status(program, ec)) && running != program)
    return fail(fmt::format("{}: a file of that name is already there and was not installed by Corvane Launcher",
                            program.string()));
  const bool lock_was_there = fs::exists(fs::symlink_status(folder / (std::string(program_name) + ".lock"), ec));
  if (running != program)
    if (auto copied = install_program_file(running, program); !copied)
      return fail(fmt::format("{}: {}", program.string(), copied.error()));
  for (const fs::path& made : {program, folder / (std::string(program_name) + ".lock")}) {
    if (made.filename() != program_name && lock_was_there && !ours) continue;
    if (std::find(record.files.begin(), record.files.end(), made) == record.files.end()) record.files.push_back(made);
  }
  auto add = [&](const fs::path& made) {
    if (std::find(record.files.begin(), record.files.end(), made) == record.files.end()) record.files.push_back(made);
  };
  if (auto menu = shortcut::install_menu_entry(program); !menu) return fail(menu.error());
  for (const auto& made : shortcut::menu_entry_paths()) add(made);
  if (has(args, "--desktop-shortcut"))
    if (auto desktop = shortcut::desktop_folder()) {
      const fs::path link = *desktop / "Corvane Launcher.desktop";
      if (auto made = shortcut::write_launcher_entry(link, program); !made)
        return fail(fmt::format("{}: {}", link.string(), made.error()));
      add(link);
    }
  if (auto written = write_record(record); !written) return fail(fmt::format("The install record: {}", written.error()));
  fmt::print("{}\n", program.string());
  return 0;
}

int quiet_uninstall(const std::vector<std::string>& args) {
  const bool remove_data = has(args, "--remove-data");
  auto record = read_install_record();
  if (!record) {
    fmt::print(stderr, "Corvane Launcher is not installed for this account.\n");
    return 1;
  }
  const fs::path program = record->install_dir / program_name;
  if (auto ids = running_launchers(program); !ids.empty()) {
    for (auto id : ids) ::kill(static_cast<pid_t>(id), SIGTERM);
    for (int i = 0; i < 30 && !ids.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      ids = running_launchers(program);
    }
    if (!ids.empty()) {
      for (auto id : ids) ::kill(static_cast<pid_t>(id), SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  std::vector<std::string> not_removed;
  for (const auto& file : own_shortcuts(*record)) remove_file_noting(file, not_removed);
  for (const auto& file : own_files(*record)) remove_file_noting(file, not_removed);
  std::error_code ec;
  for (fs::directory_iterator it(record->install_dir, ec), end; !ec && it != end; it.increment(ec))
    if (install_leftover(it->path().filename().string())) remove_file_noting(it->path(), not_removed);
  remove_file_noting(install_record_path(), not_removed);
  fs::remove(install_record_path().parent_path(), ec);  // only when empty
  if (record->made_folder) {
    fs::remove(record->install_dir, ec);
    if (ec && fs::exists(record->install_dir) && not_removed.empty())
      not_removed.push_back(fmt::format("{}: {}", record->install_dir.string(), ec.message()));
  }
  if (remove_data) {
    const fs::path home = data_location::launcher_home();
    std::optional<data_location::Roots> roots;
    if (const char* h = std::getenv("CORVANE_LAUNCHER_HOME"); !h || !*h)
      if (auto resolved = data_location::resolved_roots(); resolved && *resolved) roots = **resolved;
    const bool own_home = text::ascii_lower(home.filename().string()) == "corvane-launcher" ||
                          (roots && data_location::path_within(roots->launcher, home) &&
                           data_location::path_within(home, roots->launcher) &&
                           text::ascii_lower(home.filename().string()) == "launcher");
    if (own_home) {
      remove_tree_noting(home, not_removed);
      const fs::path build = backend::toolchain_safe_root();
      const bool own_build = !roots || data_location::path_within(build, home) ||
                             text::ascii_lower(build.filename().string()) == "build";
      if (own_build)
        remove_tree_noting(build, not_removed);
      else
        not_removed.push_back(fmt::format("{} (not the launcher's own folder)", build.string()));
    } else {
      not_removed.push_back(fmt::format("{} (not the launcher's own folder)", home.string()));
    }
  }
  for (const auto& item : not_removed) fmt::print(stderr, "Not removed: {}\n", item);
  return 0;
}

}  // namespace corvane::windows_registration
