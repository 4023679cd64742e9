#include "startup/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "backend/self_update.hpp"
#include "cli/cli.hpp"
#include "corvane/base/test_hooks.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/version.hpp"
#include "downloads/downloads.hpp"
#include "i18n/i18n.hpp"
#include "native_mods/native_mods.hpp"
#include "native_mods/registry_rustc.hpp"
#include "perf/perf.hpp"
#include "relocation/relocation.hpp"
#include "storage_inventory/inventory.hpp"
#include "backend/data_location.hpp"
#include "backend/not_built.hpp"
#include "backend/settings_file.hpp"
#include "window/window_module.hpp"
#include "windows_registration/windows_registration.hpp"

namespace corvane::startup {
namespace {

// Test builds only: CORVANE_TEST_STARTUP_TRACE names a file that gets one line per step of
// the road, so tests can see the order of the steps and what held at each.
void trace(std::string_view line) {
  if constexpr (!test_hooks::enabled) return;
  const char* file = std::getenv("CORVANE_TEST_STARTUP_TRACE");
  if (!file || !*file) return;
  if (FILE* out = std::fopen(file, "a")) {
    fmt::print(out, "{}\n", line);
    std::fclose(out);
  }
}

// Test builds only: whether this process still holds its shared lock on migration.lock
// (an exclusive lock through another descriptor is then refused).
std::string_view migration_lock_state() {
  auto file = data_location::location_file_path();
  if (!file) return "unknown";
  auto lock_file = file->parent_path() / "migration.lock";
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "none";
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held ? "held" : "free";
}

}  // namespace

std::expected<void, std::string> attach_parent_console(const std::vector<std::string>& args) {
  // A terminal start already has its standard streams, redirections included.
  (void)args;
  return {};
}

int launcher_thread(const std::vector<std::string>& args) {
  // 1. The restart marker leaves the environment before anything can start a child.
  backend::take_min_restarted_flag();
  data_location::absolutize_home_variables();
  trace(fmt::format("restart marker: restarted={} marker={}", backend::min_restarted(),
                    std::getenv("CORVANE_LAUNCHER_MIN_RESTARTED") ? "present" : "gone"));

  // 2. Compiler-wrapper modes, before the console or the data folders are touched.
  trace("compiler wrappers");
  if (auto code = registry_rustc::run_as_rustc_adapter()) return *code;
  if (auto code = native_mods::internals_check_wrapper()) return *code;

  // 3. The parent console.
  trace("console");
  if (auto attached = attach_parent_console(args); !attached) {
    fmt::print(stderr, "{}\n",
               i18n::format("Could not restore the launcher's terminal streams: {error}", {{"error", attached.error()}}));
    return 1;
  }

  // 4. Quiet install and uninstall.
  trace("quiet mode");
  if (auto code = windows_registration::run_quiet_mode(args)) return *code;

  // 5. A data move.
  trace("data move");
  if (auto request = relocation::relocate_request(args))
    return request->restart ? move_window::run_with_window(*request) : relocation::run_move(*request);

  // 6. The data roots and the migration lock; a problem is kept for the window.
  auto problem = data_location::bootstrap();
  trace(fmt::format("data roots: launcher={} problem={}", data_location::launcher_home().string(),
                    problem.value_or("none")));

  // 7. The start instant.
  (void)perf::start_instant();
  trace("start instant");

  // 8. The program path.
  (void)backend::program_path();
  trace("program path");

  // 9. The second half of a self-update.
  trace("update hand-off");
  if (auto code = backend::apply_update_handoff(args)) return *code;

  // 10. Leftovers of earlier updates go in the background.
  backend::clean_update_leftovers();
  trace("update leftovers");

  // 11. The proxy setting, for every HTTP client of the process. The command line uses the
  // same read, so a command reads and parses the file once.
  const auto settings = settings_file::read();
  downloads::apply_proxy_setting(settings.settings.proxy);
  // The trace never shows the address: it can hold a password.
  trace(fmt::format("settings: proxy={}", downloads::configured_proxy() ? "set" : "none"));

  // 12. The window kind.
  auto kind = windows_registration::window_kind(args);
  trace(fmt::format("window kind: {}", kind == windows_registration::WindowKind::main    ? "main"
                                       : kind == windows_registration::WindowKind::setup ? "setup"
                                                                                         : "uninstall"));

  // 13. The command line, only for the main window.
  if (kind == windows_registration::WindowKind::main) {
    trace("command line");
    // Without its shared lock a command could write into data that a move is copying.
    if (!args.empty() && data_location::migration_lock_refused()) {
      fmt::print(stderr, "{}\n", problem.value_or(""));
      return 1;
    }
    if (auto code = cli::run(args, settings)) {
      trace(fmt::format("end: migration lock {}", migration_lock_state()));
      return *code;
    }
  }

  // 14. The window.
  trace(fmt::format("window: migration lock {}", migration_lock_state()));
  switch (kind) {
    case windows_registration::WindowKind::setup: return backend::not_built_yet("the setup window");
    case windows_registration::WindowKind::uninstall: return backend::not_built_yet("the uninstall window");
    case windows_registration::WindowKind::main: break;
  }
  // The main window is built from here on: its delayed cache clean-up starts now, never on a
  // command's road.
  storage::cleanup::start_after_start();
  trace("automatic clean-up in 60 s");
  if (auto code = window_module::run_snapshot_hook()) return *code;
  std::printf("Corvane Launcher %s: the window is not built yet; run a command instead.\n\n%s", corvane::version,
              cli::root_help_text().c_str());
  std::fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto launcher = spawn_thread("launcher", 16u << 20, [args = std::move(args)] { return launcher_thread(args); });
  if (!launcher) {
    fmt::print(stderr, "{}\n", i18n::format("Could not start the launcher: {error}", {{"error", launcher.error()}}));
    return 1;
  }
  int code = launcher->join();
  // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed || std::ferror(stdout)) {
    const int err = errno;
    fmt::print(stderr, "error: could not write to standard output{}\n",
               !flushed && err != 0 ? fmt::format(": {}", std::strerror(err)) : std::string());
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace corvane::startup
