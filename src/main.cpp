#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/base/thread.hpp"
#include "corvane/version.hpp"

namespace {

int run_launcher(std::vector<std::string> args) {
  if (!args.empty() && args[0] == "--version") {
    std::printf("corvane-launcher %s\n", corvane::version);
    return 0;
  }
  std::printf("Corvane Launcher %s: the window is not built yet; run a command instead.\n", corvane::version);
  return args.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The launcher runs on its own thread with a large stack; this thread only waits for it.
  auto launcher = corvane::spawn_thread("launcher", 16u << 20, [args = std::move(args)]() mutable {
    return run_launcher(std::move(args));
  });
  if (!launcher) {
    std::fprintf(stderr, "Could not start the launcher: %s\n", launcher.error().c_str());
    return 1;
  }
  return launcher->join();
}
