#include "windows_runtime/windows_runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/folder_copy.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"
#include "backend/data_location.hpp"

namespace corvane::windows_runtime {

namespace fs = std::filesystem;
using platform::Fd;

namespace {

// A slot's source record names one folder.
constexpr std::uint64_t source_record_limit = 64 << 10;

std::unexpected<std::string> os_error(const fs::path& path, int err) {
  return std::unexpected(fmt::format("{}: {}", path.string(), platform::error_text(err)));
}

std::unexpected<std::string> invalid_input(std::string what) { return std::unexpected(std::move(what)); }

bool hex64(const std::string& name) {
  return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool same_path(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Removes what the build no longer has, so the slot ends up holding exactly its entries.
std::expected<void, std::string> prune(const fs::path& game, const fs::path& source) {
  std::vector<fs::path> pending{{}};
  while (!pending.empty()) {
    fs::path rel = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    std::vector<fs::path> names;
    for (fs::directory_iterator it(game / rel, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      names.push_back(it->path().filename());
    }
    if (ec) return std::unexpected(fmt::format("{}: {}", (game / rel).string(), ec.message()));
    for (const auto& name : names) {
      if (rel.empty() && name == kClientProgram) continue;
      auto mine = fs::symlink_status(game / rel / name, ec);
      auto theirs = fs::symlink_status(source / rel / name, ec);
      bool keep = !(rel.empty() && name == ".local") && theirs.type() == mine.type() && fs::exists(theirs);
      if (!keep) {
        if (auto removed = platform::remove_tree(game / rel / name); !removed) return std::unexpected(removed.error());
      } else if (fs::is_directory(mine)) {
        pending.push_back(rel / name);
      }
    }
  }
  return {};
}

// Whether some process runs the program file with this identity.
bool program_running(const platform::FileIdentity& identity) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (platform::identity_at(AT_FDCWD, (it->path() / "exe").string(), true) == identity) return true;
  }
  return false;
}

bool file_running(const fs::path& file) {
  auto identity = platform::identity_at(AT_FDCWD, file.string(), true);
  return identity && program_running(*identity);
}

}  // namespace

fs::path run_folder() { return data_location::launcher_home() / "run"; }

fs::path slot_for(const fs::path& game_folder) {
  std::error_code ec;
  auto canonical = fs::canonical(game_folder, ec);
  return run_folder() / digest::sha256_hex((ec ? game_folder : canonical).string());
}

launch::Command prepare_run_dir(const launch::Command& command) {
  if (!command.env_value("CORVANE_RUNTIME_SOURCE") || command.env_value("CORVANE_WINDOWS_RUNTIME_SLOT")) {
    return command;
  }
  auto home = command.env_value("CORVANE_HOME");
  std::optional<fs::path> game_folder = home ? std::optional<fs::path>(*home) : command.working_folder;
  if (!game_folder) return command;  // game commands always carry one of them
  auto slot = slot_for(*game_folder);
  launch::Command rewritten = command;
  rewritten.program = slot / "game" / kClientProgram;
  rewritten.set_env("CORVANE_WINDOWS_RUNTIME_SLOT", slot.string());
  return rewritten;
}

std::expected<std::optional<SlotHold>, std::string> fill_run_slot(const launch::Command& command) {
  auto source_value = command.env_value("CORVANE_RUNTIME_SOURCE");
  auto slot_value = command.env_value("CORVANE_WINDOWS_RUNTIME_SLOT");
  if (!source_value || !slot_value) return std::nullopt;
  const fs::path source = *source_value;
  const fs::path slot = *slot_value;
  if (!hex64(slot.filename().string()) || !same_path(slot.parent_path(), run_folder())) {
    return invalid_input(fmt::format("{} is not a run slot of this launcher.", slot.string()));
  }
  std::error_code ec;
  fs::create_directories(slot, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", slot.string(), ec.message()));
  auto slot_fd = platform::open_folder(slot);
  if (!slot_fd) {
    if (slot_fd.error() == ELOOP || slot_fd.error() == ENOTDIR) return invalid_input(fmt::format("{} is a link.", slot.string()));
    return os_error(slot, slot_fd.error());
  }

  SlotHold hold;
  auto lock = platform::open_file_at(slot_fd->get(), "run.lock", O_RDWR | O_CREAT);
  if (!lock) return os_error(slot / "run.lock", lock.error());
  auto locked = platform::try_lock(lock->get(), true);
  if (!locked) return os_error(slot / "run.lock", locked.error());
  if (!*locked) return std::unexpected(fmt::format("{}: the game already runs from this slot.", slot.string()));
  hold.lock = std::move(*lock);

  int program = ::open((source / kClientProgram).c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) return os_error(source / kClientProgram, errno);
  hold.program = Fd(program);

  const fs::path game = slot / "game";
  if (::mkdirat(slot_fd->get(), "game", 0755) != 0 && errno != EEXIST) return os_error(game, errno);
  if (fs::is_symlink(game, ec)) return invalid_input(fmt::format("{} is a link.", game.string()));

  if (auto copied = backend::copy_file(source / kClientProgram, game / kClientProgram, true); !copied) {
    return std::unexpected(copied.error());
  }
  if (auto pruned = prune(game, source); !pruned) return std::unexpected(pruned.error());
  for (fs::directory_iterator it(source, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename();
    if (name == kClientProgram || name == ".local") continue;
    auto status = it->symlink_status(ec);
    if (ec) break;
    std::expected<void, std::string> copied;
    if (fs::is_directory(status)) {
      copied = backend::copy_folder_tree(it->path(), game / name, {.keep_unchanged = true});
    } else if (fs::is_symlink(status)) {
      fs::remove(game / name, ec);
      fs::create_symlink(fs::read_symlink(it->path(), ec), game / name, ec);
      if (ec) copied = std::unexpected(fmt::format("{}: {}", (game / name).string(), ec.message()));
    } else {
      copied = backend::copy_file(it->path(), game / name, true);
    }
    if (!copied) return std::unexpected(copied.error());
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", source.string(), ec.message()));

  auto canonical = fs::canonical(source, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", source.string(), ec.message()));
  auto written = files::write_atomic(slot / "source.json", nlohmann::json(canonical.string()).dump());
  if (!written) return std::unexpected(written.error());
  return hold;
}

std::expected<std::vector<run_leases::FileLock>, run_leases::LeaseError> slot_leases(const launch::Command& command) {
  auto slot = command.env_value("CORVANE_WINDOWS_RUNTIME_SLOT");
  if (!slot) return std::vector<run_leases::FileLock>{};
  return run_leases::lease_for_command(command, fs::path(*slot) / "game" / kClientProgram,
                                       data_location::launcher_home());
}

bool build_in_use(const fs::path& build_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(build_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && file_running(it->path())) return true;
  }
  auto folder = fs::canonical(build_folder, ec);
  if (ec) folder = build_folder;
  fs::directory_iterator slots(run_folder(), ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  for (; slots != fs::directory_iterator(); slots.increment(ec)) {
    if (ec) return true;
    auto text = files::read(slots->path() / "source.json", source_record_limit);
    if (!text) continue;
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (!value.is_string() || !same_path(fs::path(value.get<std::string>()), folder)) continue;
    int lock = ::open((slots->path() / "run.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (lock < 0) return true;
    Fd held(lock);
    auto free = platform::try_lock(lock, true);
    if (!free || !*free) return true;
    if (file_running(slots->path() / "game" / kClientProgram)) return true;
  }
  return ec ? true : false;
}

}  // namespace corvane::windows_runtime
