#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/version.hpp"

namespace {

int run_launcher(const std::vector<std::string>& args) {
  if (auto code = corvane::cli::run(args)) return *code;
  std::printf("Corvane Launcher %s: the window is not built yet; run a command instead.\n\n%s", corvane::version,
              corvane::cli::root_help_text().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The launcher runs on its own thread with a large stack; this thread only waits for it.
  auto launcher = corvane::spawn_thread("launcher", 16u << 20, [args = std::move(args)] { return run_launcher(args); });
  if (!launcher) {
    std::fprintf(stderr, "Could not start the launcher: %s\n", launcher.error().c_str());
    return 1;
  }
  return launcher->join();
}
