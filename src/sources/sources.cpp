#include "sources/sources.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>
#include <vector>

#include "corvane/base/digest.hpp"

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
  const auto partial = target.parent_path() / fmt::format("{}.partial", target.filename().string());
  auto step = [&]() -> std::error_code {
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::generic_category()};
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        std::error_code error(errno, std::generic_category());
        ::close(fd);
        return error;
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return {errno, std::generic_category()};
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    return error;
  }();
  if (step) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return failed(step);
  }
  return {};
}

}  // namespace corvane::sources
