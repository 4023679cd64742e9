#pragma once

#include <filesystem>
#include <optional>

namespace corvane::window_module {

// The window and everything Qt live in "corvane-window.so" beside the program, loaded with
// dlopen only when a window opens, so that commands never map Qt's libraries.
std::filesystem::path module_path();

// Test builds only: with CORVANE_TEST_UI_SNAPSHOT naming a PNG file, renders the window's view
// offscreen (no display server) into it and gives the exit code; otherwise none.
std::optional<int> run_snapshot_hook();

}  // namespace corvane::window_module
