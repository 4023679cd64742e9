#pragma once

// Texts of the Java launch's steps that other code words too.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::java_launch {

// A natives archive that does not read as ZIP: "{path}: {error}".
std::string native_archive_error_text(const std::filesystem::path& archive, std::string_view zip_error);

}  // namespace corvane::java_launch
