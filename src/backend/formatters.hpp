#pragma once

// Small formatters and checks that pages and services share.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::backend {

// Decimal units: "1.50 GB", "2.3 MB", "1 kB" (kilobytes rounded up).
std::string format_size(std::uint64_t bytes);

// "size:created:modified", the times in nanoseconds since 1970 (0 before it); on Linux the
// creation time is the status change time, the nearest the file system keeps.
std::string file_stamp_text(const struct stat& st);

// SHA-256 of the rest of an open file, from its current position.
std::expected<std::string, std::string> sha256_file_hex(int fd);

}  // namespace corvane::backend

namespace corvane::api_fallback {

// A "graphicsApi:<value>" line with the new value, the key's spacing and the line ending
// kept; any other line unchanged.
std::string set_graphics_api_line(std::string_view value, std::string_view line);

}  // namespace corvane::api_fallback
