#include "releases/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "corvane/base/files.hpp"
#include "corvane/base/shared_library.hpp"
#include "corvane/sonames.hpp"

namespace corvane::releases {

namespace fs = std::filesystem;

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// libarchive, with the compression and ACL libraries it brings, is opened by the first unpack
// rather than at every start of the program.
struct ArchiveLib {
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
  decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
  decltype(&archive_read_support_format_zip) read_support_format_zip = nullptr;
  decltype(&archive_read_open_filename) read_open_filename = nullptr;
  decltype(&archive_read_next_header) read_next_header = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_entry_pathname) entry_pathname = nullptr;
  decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&archive_entry_filetype) entry_filetype = nullptr;
  decltype(&archive_entry_perm) entry_perm = nullptr;
  decltype(&archive_read_data) read_data = nullptr;
};

std::expected<const ArchiveLib*, std::string> archive_lib() {
  static SharedLibrary shared(CORVANE_SONAME_LIBARCHIVE);
  static const std::optional<ArchiveLib> api = []() -> std::optional<ArchiveLib> {
    ArchiveLib out;
    out.read_new = shared.symbol<decltype(out.read_new)>("archive_read_new");
    out.read_free = shared.symbol<decltype(out.read_free)>("archive_read_free");
    out.read_support_filter_gzip = shared.symbol<decltype(out.read_support_filter_gzip)>("archive_read_support_filter_gzip");
    out.read_support_format_tar = shared.symbol<decltype(out.read_support_format_tar)>("archive_read_support_format_tar");
    out.read_support_format_zip = shared.symbol<decltype(out.read_support_format_zip)>("archive_read_support_format_zip");
    out.read_open_filename = shared.symbol<decltype(out.read_open_filename)>("archive_read_open_filename");
    out.read_next_header = shared.symbol<decltype(out.read_next_header)>("archive_read_next_header");
    out.error_string = shared.symbol<decltype(out.error_string)>("archive_error_string");
    out.entry_pathname = shared.symbol<decltype(out.entry_pathname)>("archive_entry_pathname");
    out.entry_hardlink = shared.symbol<decltype(out.entry_hardlink)>("archive_entry_hardlink");
    out.entry_filetype = shared.symbol<decltype(out.entry_filetype)>("archive_entry_filetype");
    out.entry_perm = shared.symbol<decltype(out.entry_perm)>("archive_entry_perm");
    out.read_data = shared.symbol<decltype(out.read_data)>("archive_read_data");
    if (!(out.read_new && out.read_free && out.read_support_filter_gzip && out.read_support_format_tar && out.read_support_format_zip && out.read_open_filename && out.read_next_header && out.error_string && out.entry_pathname && out.entry_hardlink && out.entry_filetype && out.entry_perm && out.read_data)) return std::nullopt;
    return out;
  }();
  if (!api) return std::unexpected(fmt::format("Could not load the archive reader: {}", shared.error()));
  return &*api;
}

using Archive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string refused(std::string_view name, std::string_view why) {
  return fmt::format("The archive was refused: its entry {} {}.", name, why);
}

// The entry's name as safe components; none when any level is not one.
std::expected<std::vector<std::string>, std::string> components(std::string_view name) {
  if (name.empty()) return std::unexpected(refused("(no name)", "has no name"));
  if (name.front() == '/') return std::unexpected(refused(name, "is an absolute path"));
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= name.size()) {
    auto slash = name.find('/', at);
    auto piece = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    at = slash == std::string_view::npos ? name.size() + 1 : slash + 1;
    // "a/" and "./a" are how tar writes folders and relative names.
    if (piece.empty() && at > name.size()) break;
    if (piece == "." && out.empty()) continue;
    if (!files::safe_component(piece) || piece == "." || piece == "..")
      return std::unexpected(refused(name, "leaves its folder or is no plain name"));
    out.emplace_back(piece);
  }
  return out;
}

std::string system_text(std::string_view name, int err) { return fmt::format("{}: {}", name, std::strerror(err)); }

// Opens (creating when missing) each folder of `parts` below `root`, never through a link.
std::expected<Fd, std::string> open_folders(int root, const std::vector<std::string>& parts, std::size_t count,
                                            std::string_view name) {
  Fd current(::dup(root));
  if (current.fd < 0) return std::unexpected(system_text(name, errno));
  for (std::size_t i = 0; i < count; ++i) {
    if (::mkdirat(current.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      return std::unexpected(system_text(name, errno));
    Fd next(::openat(current.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return std::unexpected(system_text(name, errno));
    current = std::move(next);
  }
  return current;
}

}  // namespace

std::expected<void, std::string> unpack_archive(const fs::path& archive_path, ArchiveKind kind,
                                                const fs::path& destination, const UnpackLimits& limits) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", destination.string(), ec.message()));
  auto lib = archive_lib();
  if (!lib) return std::unexpected(lib.error());
  const ArchiveLib& ar = **lib;
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) return std::unexpected(system_text(destination.string(), errno));

  Archive reader(ar.read_new(), ar.read_free);
  if (!reader) return std::unexpected(std::string("The archive reader could not start."));
  if (kind == ArchiveKind::tar_gz) {
    ar.read_support_filter_gzip(reader.get());
    ar.read_support_format_tar(reader.get());
  } else {
    ar.read_support_format_zip(reader.get());
  }
  if (ar.read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
    return std::unexpected(fmt::format("{}: {}", archive_path.string(), ar.error_string(reader.get())));

  std::uint64_t entries = 0, bytes = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    struct archive_entry* entry = nullptr;
    int status = ar.read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return std::unexpected(fmt::format("{}: {}", archive_path.string(), ar.error_string(reader.get())));
    if (++entries > limits.entries)
      return std::unexpected(fmt::format("The archive was refused: it holds more than {} entries.", limits.entries));
    const char* raw = ar.entry_pathname(entry);
    std::string name = raw ? raw : "";
    auto parts = components(name);
    if (!parts) return std::unexpected(parts.error());
    if (ar.entry_hardlink(entry)) return std::unexpected(refused(name, "is a hard link"));
    const auto type = ar.entry_filetype(entry);
    if (type == AE_IFLNK) return std::unexpected(refused(name, "is a link"));
    if (type != AE_IFREG && type != AE_IFDIR) return std::unexpected(refused(name, "is no plain file or folder"));

    if (parts->empty()) {
      if (type == AE_IFDIR) continue;  // "./", the archive's own folder
      return std::unexpected(refused(name, "names no file"));
    }
    if (type == AE_IFDIR) {
      auto opened = open_folders(root.fd, *parts, parts->size(), name);
      if (!opened) return std::unexpected(opened.error());
      continue;
    }
    auto parent = open_folders(root.fd, *parts, parts->size() - 1, name);
    if (!parent) return std::unexpected(parent.error());
    const std::string& leaf = parts->back();
    // A later entry of the same name replaces the file, never a folder.
    if (::unlinkat(parent->fd, leaf.c_str(), 0) != 0 && errno != ENOENT)
      return std::unexpected(system_text(name, errno));
    const mode_t mode = (ar.entry_perm(entry) & 0777) | 0600;
    Fd out(::openat(parent->fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
    if (out.fd < 0) return std::unexpected(system_text(name, errno));
    for (;;) {
      la_ssize_t n = ar.read_data(reader.get(), buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0)
        return std::unexpected(fmt::format("{}: {}", archive_path.string(), ar.error_string(reader.get())));
      bytes += static_cast<std::uint64_t>(n);
      if (bytes > limits.total_bytes)
        return std::unexpected(
            fmt::format("The archive was refused: it unpacks to more than {} bytes.", limits.total_bytes));
      for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
        ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
        if (w < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(system_text(name, errno));
        }
        done += static_cast<std::size_t>(w);
      }
    }
    // The umask must not take the execute bits the archive gives.
    if (::fchmod(out.fd, mode & 0777) != 0) return std::unexpected(system_text(name, errno));
  }
  return {};
}

}  // namespace corvane::releases
