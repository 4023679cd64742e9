#include "backend/formatters.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "corvane/base/digest.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

std::string format_size(std::uint64_t bytes) {
  if (bytes > 999'999'999) return fmt::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
  if (bytes > 999'999) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
  return fmt::format("{} kB", (bytes + 999) / 1000);
}

namespace {

std::uint64_t nanoseconds(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

}  // namespace

std::string file_stamp_text(const struct stat& st) {
  return fmt::format("{}:{}:{}", static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_ctim),
                     nanoseconds(st.st_mtim));
}

std::expected<std::string, std::string> sha256_file_hex(int fd) {
  std::vector<char> buffer(64 * 1024);
  digest::Hasher hasher(digest::Algorithm::sha256);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (n == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hasher.finish_hex();
}

}  // namespace corvane::backend

namespace corvane::api_fallback {

std::string set_graphics_api_line(std::string_view value, std::string_view line) {
  std::size_t content = line.size();
  while (content > 0 && (line[content - 1] == '\n' || line[content - 1] == '\r')) --content;
  auto colon = line.substr(0, content).find(':');
  if (colon == std::string_view::npos || text::trim(line.substr(0, colon)) != "graphicsApi") return std::string(line);
  return fmt::format("{}:{}{}", line.substr(0, colon), value, line.substr(content));
}

}  // namespace corvane::api_fallback
