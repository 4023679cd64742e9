#include "window/window_module.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "backend/self_update.hpp"
#include "corvane/base/test_hooks.hpp"

namespace corvane::window_module {

std::filesystem::path module_path() { return backend::program_path().parent_path() / "corvane-window.so"; }

std::optional<int> run_snapshot_hook() {
  if constexpr (!test_hooks::enabled) return std::nullopt;
  const char* png = std::getenv("CORVANE_TEST_UI_SNAPSHOT");
  if (!png || !*png) return std::nullopt;
  void* module = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fmt::print(stderr, "Corvane launcher: could not load the window: {}\n", dlerror());
    return 1;
  }
  using Snapshot = int (*)(const char*, int, int, double);
  auto snapshot = reinterpret_cast<Snapshot>(dlsym(module, "corvane_window_snapshot"));
  if (!snapshot) {
    fmt::print(stderr, "Corvane launcher: could not load the window: {}\n", dlerror());
    return 1;
  }
  // The window's default size.
  int code = snapshot(png, 1180, 760, 1.0);
  // Qt's threads and font caches stay until the process ends; end it here rather than run the
  // exit handlers (and the leak checker of test builds) over a half-torn-down toolkit.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace corvane::window_module
