#include "java_launch/archive_text.hpp"

#include <fmt/format.h>

namespace corvane::java_launch {

std::string native_archive_error_text(const std::filesystem::path& archive, std::string_view zip_error) {
  return fmt::format("{}: {}", archive.string(), zip_error);
}

}  // namespace corvane::java_launch
