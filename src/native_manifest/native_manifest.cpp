#include "native_manifest/native_manifest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <sstream>
#include <system_error>

namespace corvane::native_manifest {

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(errno_text(err));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Through a temporary sibling and a rename, so a failed write leaves the old manifest.
std::expected<void, std::string> write_text(const std::filesystem::path& path, std::string_view text) {
  auto temp = path.parent_path() / ".Cargo.toml.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return std::unexpected(errno_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> set_patch_table(const std::filesystem::path& folder, const toml::table& patch) {
  auto path = folder / "Cargo.toml";
  auto text = read_text(path);
  if (!text) return std::unexpected(text.error());
  auto parsed = toml::parse(*text, path.string());
  if (!parsed) {
    const auto& error = parsed.error();
    return std::unexpected(fmt::format("Cargo.toml: {} at line {} column {}", error.description(),
                                       error.source().begin.line, error.source().begin.column));
  }
  toml::table document = std::move(parsed).table();
  document.insert_or_assign("patch", patch);
  std::ostringstream out;
  out << document << "\n";
  return write_text(path, out.str());
}

}  // namespace corvane::native_manifest
