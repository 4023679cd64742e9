// Backup, copy and trash of a world, each under the world's session.lock.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

#include "corvane/base/clock.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/core/gzip.hpp"
#include "corvane/platform/trash.hpp"
#include "worlds/white_space.hpp"
#include "worlds/worlds_page.hpp"

namespace corvane::worlds_page {

namespace fs = std::filesystem;
using platform::error_text;
using platform::Fd;

namespace {

constexpr std::string_view kBusy = "lock acquisition failed because the operation would block";
constexpr std::string_view kLockFailed = "lock acquisition failed due to I/O error";

bool is_lock_file(std::string_view name) { return name == "session.lock"; }

std::string entry_error(const fs::path& relative, int err) {
  return relative.empty() ? error_text(err) : fmt::format("{}: {}", relative.string(), error_text(err));
}

// ---- names ----

std::string sanitized_base(std::string_view base) {
  std::string out;
  for (std::size_t i = 0; i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    // U+0080..U+009F are C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < base.size() && static_cast<unsigned char>(base[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(base[i + 1]) >= 0x80) {
      out += '_';
      ++i;
    } else if (c < 0x20 || c == 0x7F ||
               std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
  std::string trimmed(worlds::trim_white_space(out, true));
  return trimmed.empty() ? std::string("World") : trimmed;
}

std::string candidate(const std::string& base, std::string_view suffix, std::uint32_t n) {
  return n == 0 ? base + std::string(suffix) : fmt::format("{} ({}){}", base, n, suffix);
}

// ---- the ZIP writer ----

// A file written through a buffer, with the offset of the next byte.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kSize); }

  std::expected<void, int> write(std::string_view bytes) {
    offset_ += bytes.size();
    if (buffer_.size() + bytes.size() > kSize) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (bytes.size() >= kSize) return write_fd(bytes);
    }
    buffer_.append(bytes);
    return {};
  }
  std::expected<void, int> flush() {
    auto written = write_fd(buffer_);
    buffer_.clear();
    return written;
  }
  // Rewrites bytes already flushed (the sizes of an entry's header, known at its end).
  std::expected<void, int> patch(std::uint64_t at, std::string_view bytes) {
    if (auto flushed = flush(); !flushed) return flushed;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::unexpected(n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  std::uint64_t offset() const { return offset_; }

 private:
  static constexpr std::size_t kSize = 65536;
  std::expected<void, int> write_fd(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::unexpected(n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
    return {};
  }
  int fd_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
};

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Every entry is Deflate, dated 1980-01-01 00:00:00, without Unix permissions, and carries
// a ZIP64 field, so any entry may pass 4 GiB.
class ZipWriter {
 public:
  explicit ZipWriter(int fd) : out_(fd) {}

  std::expected<void, std::string> add_file(const std::string& name, int source) {
    Entry entry{name, 0, 0, 0, out_.offset()};
    const bool utf8 =
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    entry.flags = utf8 ? 0x0800 : 0;
    std::string header;
    put32(header, 0x04034b50);
    put16(header, kVersion);
    put16(header, entry.flags);
    put16(header, 8);
    put16(header, 0);
    put16(header, kDosDate);
    put32(header, 0);           // CRC-32, patched
    put32(header, 0xFFFFFFFF);  // sizes in the ZIP64 field
    put32(header, 0xFFFFFFFF);
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 20);
    header += name;
    put16(header, 0x0001);
    put16(header, 16);
    put64(header, 0);
    put64(header, 0);
    if (auto w = out_.write(header); !w) return std::unexpected(error_text(w.error()));

    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return std::unexpected(std::string("could not start compressing"));
    std::expected<void, std::string> result;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    static thread_local std::vector<char> in(65536), compressed(65536);
    bool finished = false;
    while (!finished) {
      ssize_t n = ::read(source, in.data(), in.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = std::unexpected(error_text(errno));
        break;
      }
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(n)));
      entry.size += static_cast<std::uint64_t>(n);
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
      const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        z.next_out = reinterpret_cast<Bytef*>(compressed.data());
        z.avail_out = static_cast<uInt>(compressed.size());
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) {
          result = std::unexpected(std::string("could not compress"));
          break;
        }
        std::size_t produced = compressed.size() - z.avail_out;
        entry.compressed += produced;
        if (auto w = out_.write({compressed.data(), produced}); !w) {
          result = std::unexpected(error_text(w.error()));
          break;
        }
      } while (flush == Z_FINISH ? rc != Z_STREAM_END : z.avail_out == 0);
      if (!result) break;
      finished = n == 0;
    }
    deflateEnd(&z);
    if (!result) return result;
    entry.crc = crc;

    std::string crc_bytes, sizes;
    put32(crc_bytes, crc);
    put64(sizes, entry.size);
    put64(sizes, entry.compressed);
    if (auto p = out_.patch(entry.offset + 14, crc_bytes); !p) return std::unexpected(error_text(p.error()));
    if (auto p = out_.patch(entry.offset + 30 + name.size() + 4, sizes); !p)
      return std::unexpected(error_text(p.error()));
    entries_.push_back(std::move(entry));
    return {};
  }

  std::expected<void, std::string> finish() {
    const std::uint64_t directory_start = out_.offset();
    std::string directory;
    for (const auto& entry : entries_) {
      put32(directory, 0x02014b50);
      put16(directory, kVersion);  // made by MS-DOS: no Unix permissions
      put16(directory, kVersion);
      put16(directory, entry.flags);
      put16(directory, 8);
      put16(directory, 0);
      put16(directory, kDosDate);
      put32(directory, entry.crc);
      put32(directory, 0xFFFFFFFF);
      put32(directory, 0xFFFFFFFF);
      put16(directory, static_cast<std::uint16_t>(entry.name.size()));
      put16(directory, 28);
      put16(directory, 0);
      put16(directory, 0);
      put16(directory, 0);
      put32(directory, 0);
      put32(directory, 0xFFFFFFFF);
      directory += entry.name;
      put16(directory, 0x0001);
      put16(directory, 24);
      put64(directory, entry.size);
      put64(directory, entry.compressed);
      put64(directory, entry.offset);
      if (directory.size() >= 65536) {
        if (auto w = out_.write(directory); !w) return std::unexpected(error_text(w.error()));
        directory.clear();
      }
    }
    if (auto w = out_.write(directory); !w) return std::unexpected(error_text(w.error()));
    const std::uint64_t directory_size = out_.offset() - directory_start;
    const std::uint64_t zip64_end = out_.offset();
    const std::uint64_t count = entries_.size();
    std::string end;
    put32(end, 0x06064b50);
    put64(end, 44);
    put16(end, kVersion);
    put16(end, kVersion);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directory_size);
    put64(end, directory_start);
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, zip64_end);
    put32(end, 1);
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(end, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, 0xFFFFFFFF)));
    put32(end, static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_start, 0xFFFFFFFF)));
    put16(end, 0);
    if (auto w = out_.write(end); !w) return std::unexpected(error_text(w.error()));
    if (auto f = out_.flush(); !f) return std::unexpected(error_text(f.error()));
    return {};
  }

 private:
  static constexpr std::uint16_t kVersion = 45;
  static constexpr std::uint16_t kDosDate = (1 << 5) | 1;  // 1980-01-01
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint64_t size, compressed, offset;
    std::uint16_t flags = 0;
  };
  Output out_;
  std::vector<Entry> entries_;
};

// What a backup or a copy takes of a world: folders, and regular files other than
// session.lock, reached without following a link; links, FIFOs, devices and sockets are
// passed over. Each folder's entries go in name order, files first; its sub-folders are
// visited after them, last name first. A folder's callback runs before its entries.
struct WorldFiles {
  std::function<std::expected<void, std::string>(const fs::path& relative)> folder;
  std::function<std::expected<void, std::string>(const fs::path& folder, const std::string& name, int fd,
                                                 const struct stat& st)>
      file;
};

std::expected<void, std::string> walk_world_files(const fs::path& world, const WorldFiles& visit) {
  auto root = platform::open_folder(world, false);
  if (!root) return std::unexpected(fmt::format("{}: {}", world.string(), error_text(root.error())));
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    fs::path relative = std::move(pending.back());
    pending.pop_back();
    auto dir = platform::open_folder_at(root->get(), relative);
    if (!dir) return std::unexpected(entry_error(relative, dir.error()));
    auto names = platform::list_names(dir->get());
    if (!names) return std::unexpected(entry_error(relative, names.error()));
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
      struct stat st;
      if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(entry_error(relative / name, errno));
      if (S_ISDIR(st.st_mode)) {
        if (auto made = visit.folder(relative / name); !made) return made;
        pending.push_back(relative / name);
        continue;
      }
      if (is_lock_file(name) || !S_ISREG(st.st_mode)) continue;
      auto file = platform::open_file_at(dir->get(), name, O_RDONLY | O_NONBLOCK);
      if (!file) {
        if (file.error() == ELOOP || file.error() == ENXIO) continue;  // replaced by a link or FIFO meanwhile
        return std::unexpected(entry_error(relative / name, file.error()));
      }
      if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (auto done = visit.file(relative, name, file->get(), st); !done) return done;
    }
  }
  return {};
}

std::expected<void, std::string> zip_world(ZipWriter& zip, const WorldSummary& world) {
  WorldFiles visit{[](const fs::path&) -> std::expected<void, std::string> { return {}; },
                   [&](const fs::path& folder, const std::string& name, int fd,
                       const struct stat&) -> std::expected<void, std::string> {
                     std::string entry_name = world.folder_name;
                     for (const auto& part : folder / name) {
                       entry_name += '/';
                       entry_name += text::lossy_utf8(part.string());
                     }
                     if (auto added = zip.add_file(entry_name, fd); !added)
                       return std::unexpected(fmt::format("{}: {}", (folder / name).string(), added.error()));
                     return {};
                   }};
  if (auto walked = walk_world_files(world.path, visit); !walked) return walked;
  return zip.finish();
}

std::string local_stamp(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d_%H-%M-%S", &tm);
  return buffer;
}

// A file in `folder` without a name (or, where the file system has no unnamed files, under
// a temporary one) that `publish` links under a free name when it is complete.
class PendingFile {
 public:
  static std::expected<PendingFile, int> create(int folder) {
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) return PendingFile(folder, Fd(fd), std::string());
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(errno);
    static std::atomic<unsigned> counter{0};
    std::string temp = fmt::format(".backup-{}-{}.tmp", ::getpid(), counter++);
    fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errno);
    return PendingFile(folder, Fd(fd), std::move(temp));
  }
  PendingFile(PendingFile&& other) noexcept
      : folder_(other.folder_), fd_(std::move(other.fd_)), temp_(std::exchange(other.temp_, std::string())) {}
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile() {
    if (!temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }

  // Links the finished file under the first name that `name_for(n)` gives that is free;
  // an existing file is never replaced.
  std::expected<std::string, int> publish(const std::function<std::string(std::uint32_t)>& name_for) {
    if (::fsync(fd_.get()) != 0) return std::unexpected(errno);
    const std::string self = fmt::format("/proc/self/fd/{}", fd_.get());
    for (std::uint32_t n = 0;; ++n) {
      std::string name = name_for(n);
      int rc = temp_.empty() ? ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW)
                             : ::linkat(folder_, temp_.c_str(), folder_, name.c_str(), 0);
      if (rc == 0) {
        ::fsync(folder_);
        return name;
      }
      if (errno != EEXIST) return std::unexpected(errno);
    }
  }

 private:
  PendingFile(int folder, Fd fd, std::string temp) : folder_(folder), fd_(std::move(fd)), temp_(std::move(temp)) {}
  int folder_;
  Fd fd_;
  std::string temp_;
};

// Gives the copy's level the name of its folder; a level.dat that does not read, or has no
// Data, stays as copied.
std::expected<void, std::string> rename_level(const fs::path& copy, const std::string& name) {
  const fs::path level = copy / "level.dat";
  auto root = read_level_dat(level);
  if (!root) return {};
  auto* compound = root->as<nbt::Compound>();
  nbt::NbtValue* data = compound ? compound->find(u"Data") : nullptr;
  if (!data || !data->as<nbt::Compound>()) return {};
  data->as<nbt::Compound>()->insert_or_assign(u"LevelName", nbt::NbtValue(nbt::to_units(name)));
  auto bytes = nbt::write_root(nbt::NbtRoot{nbt::Units(), std::move(*root)}, nbt::standard_limits);
  if (!bytes) return std::unexpected(nbt::to_string(bytes.error()));
  return files::write_atomic(level, gzip::compress(*bytes, 6));
}

// 0, or the errno of the failure.
int copy_bytes(int in, int out) {
  while (true) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;  // no kernel copy between these files: read and write
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
  }
}

// Creates the copy's folder under the first free name: the folder is made here, so a copy
// never lands in a folder that was already there.
std::expected<std::string, int> claim_folder(const fs::path& parent, const std::string& base) {
  for (std::uint32_t n = 1;; ++n) {
    std::string name = candidate(base, "", n);
    if (::mkdir((parent / name).c_str(), 0755) == 0) return name;
    if (errno != EEXIST) return std::unexpected(errno);
  }
}

}  // namespace

WorldLock& WorldLock::operator=(WorldLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

WorldLock::~WorldLock() { release(); }

void WorldLock::release() {
  if (!fd_.valid()) return;
  struct flock unlock {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  ::fcntl(fd_.get(), F_OFD_SETLK, &unlock);
  ::flock(fd_.get(), LOCK_UN);
  fd_.reset();
}

std::expected<WorldLock, std::string> lock_world(const fs::path& world_folder) {
  int fd;
  do {
    fd = ::open((world_folder / "session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(error_text(errno));
  WorldLock lock{Fd(fd)};
  // The game's lock (Java's FileChannel.tryLock) is a POSIX record lock, which only a
  // record lock sees; the flock keeps out launchers that lock the way this one's files do.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    return std::unexpected(std::string(errno == EAGAIN || errno == EACCES ? kBusy : kLockFailed));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return std::unexpected(std::string(errno == EWOULDBLOCK ? kBusy : kLockFailed));
  }
  return lock;
}

std::string free_name(const fs::path& folder, std::string_view base, std::string_view suffix, std::uint32_t first) {
  const std::string clean = sanitized_base(base);
  for (std::uint32_t n = first;; ++n) {
    std::string name = candidate(clean, suffix, n);
    struct stat st;
    if (::lstat((folder / name).c_str(), &st) != 0) return name;
  }
}

std::expected<fs::path, std::string> backup_world(const fs::path& game_folder, const WorldSummary& world) {
  const auto now = clock().wall_now();
  auto lock = lock_world(world.path);
  if (!lock) return std::unexpected(lock.error());
  const fs::path backups = game_folder / "backups";
  std::error_code ec;
  fs::create_directories(backups, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", backups.string(), error_text(ec.value())));
  auto failed = [&](const std::string& why) {
    return std::unexpected(fmt::format("Could not back up {}: {}", world.name, why));
  };
  auto folder = platform::open_folder(backups, false);
  if (!folder) return failed(error_text(folder.error()));
  auto pending = PendingFile::create(folder->get());
  if (!pending) return failed(error_text(pending.error()));
  ZipWriter zip(pending->fd());
  if (auto zipped = zip_world(zip, world); !zipped) return failed(zipped.error());
  const std::string base = sanitized_base(local_stamp(now) + "_" + world.folder_name);
  auto name = pending->publish([&](std::uint32_t n) { return candidate(base, ".zip", n); });
  if (!name) return failed(error_text(name.error()));
  return backups / *name;
}

std::expected<void, std::string> copy_folder(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", destination.string(), error_text(ec.value())));
  auto to_root = platform::open_folder(destination, false);
  if (!to_root) return std::unexpected(fmt::format("{}: {}", destination.string(), error_text(to_root.error())));
  // The destination folder of the files being copied, opened once per folder.
  Fd to;
  std::optional<fs::path> to_relative;
  WorldFiles visit{[&](const fs::path& relative) -> std::expected<void, std::string> {
                     auto parent = platform::open_folder_at(to_root->get(), relative.parent_path());
                     if (!parent) return std::unexpected(entry_error(relative.parent_path(), parent.error()));
                     if (::mkdirat(parent->get(), relative.filename().c_str(), 0755) != 0)
                       return std::unexpected(entry_error(relative, errno));
                     return {};
                   },
                   [&](const fs::path& folder, const std::string& name, int fd,
                       const struct stat& st) -> std::expected<void, std::string> {
                     if (to_relative != folder) {
                       auto opened = platform::open_folder_at(to_root->get(), folder);
                       if (!opened) return std::unexpected(entry_error(folder, opened.error()));
                       to = std::move(*opened);
                       to_relative = folder;
                     }
                     auto out = platform::open_file_at(to.get(), name, O_WRONLY | O_CREAT | O_EXCL,
                                                       (st.st_mode & 0777) | 0600);
                     if (!out) return std::unexpected(entry_error(folder / name, out.error()));
                     if (int err = copy_bytes(fd, out->get()); err != 0)
                       return std::unexpected(entry_error(folder / name, err));
                     return {};
                   }};
  return walk_world_files(source, visit);
}

std::expected<WorldSummary, std::string> copy_world(const WorldSummary& world) {
  auto lock = lock_world(world.path);
  if (!lock) return std::unexpected(lock.error());
  fs::path source = world.path;
  while (!source.has_filename() && source.has_relative_path()) source = source.parent_path();
  const fs::path parent = source.parent_path();
  if (parent.empty()) return std::unexpected(std::string("A world folder has a parent"));
  auto failed = [&](const std::string& why) {
    return std::unexpected(fmt::format("Could not copy {}: {}", world.name, why));
  };
  auto name = claim_folder(parent, sanitized_base(world.name));
  if (!name) return failed(error_text(name.error()));
  const fs::path copy = parent / *name;
  auto copied = copy_folder(world.path, copy);
  if (copied) copied = rename_level(copy, *name);
  if (!copied) {
    (void)platform::remove_tree(copy);  // only the folder this copy made
    return failed(copied.error());
  }
  auto summary = worlds::read_world_summary(copy);
  if (!summary) return std::unexpected(fmt::format("{} has no level.dat", copy.string()));
  return std::move(*summary);
}

std::expected<void, std::string> trash_world(const WorldSummary& world) {
  auto lock = lock_world(world.path);
  if (!lock) return std::unexpected(lock.error());
  // Held until the folder has moved: the game cannot open the world in between.
  auto moved = platform::move_to_trash(world.path);
  lock->release();
  if (!moved) return std::unexpected(fmt::format("Could not move {} to the trash: {}", world.name, moved.error()));
  return {};
}

}  // namespace corvane::worlds_page
