#pragma once

// The native build's one plain-text log, `native/build.log` in the build root: one entry per
// line, only ever appended to while a build runs.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::native_mods {

// The `native` folder of the build root, and the log in it.
std::filesystem::path native_root();
std::filesystem::path build_log_path();

// Appends the message and a line feed, creating the native folder when missing. The error
// is "{path}: {error}" when the folder or the log cannot be opened, else the system's text.
std::expected<void, std::string> log_build_message(std::string_view message);

// Appends "warning: " with the message; never fails (the native folder is not created).
void append_build_log(std::string_view message);

}  // namespace corvane::native_mods
