#include "sources/sources.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>
#include <vector>

#include "corvane/base/digest.hpp"
#include "corvane/base/files.hpp"

namespace corvane::sources {

std::expected<std::string, std::string> fetch_pinned(const Fetcher& fetcher, std::string_view url,
                                                     std::string_view expected_sha1) {
  auto bytes = fetcher.fetch(url);
  if (!bytes) return bytes;
  auto actual = digest::sha1_hex(*bytes);
  // A digest written in capitals names the same bytes.
  if (!expected_sha1.empty() && digest::same_digest(actual, expected_sha1)) return bytes;
  return std::unexpected(fmt::format("is not the one Corvane pins (sha1 {})", actual));
}

std::optional<std::string> file_sha1(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  digest::Hasher hasher(digest::Algorithm::sha1);
  std::vector<char> buffer(1048576);
  std::optional<std::string> result;
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      result = hasher.finish_hex();
      break;
    }
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return result;
}

std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view bytes) {
  auto failed = [&](const std::error_code& ec) {
    return std::unexpected(fmt::format("{}: {}", target.string(), ec.message()));
  };
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return failed(ec);
  // The partial name carries the writer's process id: two processes that write one file never
  // share a partial file, and one left by a process that died is swept by the next write.
  auto written = files::write_atomic_raw(target, bytes, {.temp_name = target.filename().string() + ".{pid}.partial"});
  if (!written) return failed(std::error_code(written.error(), std::generic_category()));
  return {};
}

}  // namespace corvane::sources
