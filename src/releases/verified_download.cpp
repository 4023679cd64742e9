#include "releases/verified_download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backend/signatures.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/platform/process.hpp"
#include "downloads/downloads.hpp"
#include "mirror_catalog/lookups.hpp"

namespace corvane::releases {

namespace fs = std::filesystem;

fs::path part_file_path(const fs::path& destination) {
  return fs::path(fmt::format("{}.part-{}", destination.string(), platform::current_process_id()));
}

namespace {

std::string system_text(const fs::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

class PartFile {
 public:
  explicit PartFile(fs::path path) : path_(std::move(path)) {}
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  std::expected<void, std::string> create() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return std::unexpected(system_text(path_, errno));
    return {};
  }
  std::expected<void, std::string> write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_text(path_, errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  std::expected<void, std::string> close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(system_text(path_, errno));
    return {};
  }
  std::expected<void, std::string> rename_to(const fs::path& destination) {
    if (::rename(path_.c_str(), destination.c_str()) != 0) return std::unexpected(system_text(destination, errno));
    kept_ = true;
    return {};
  }

 private:
  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

std::expected<void, std::string> download_verified(std::string_view url, std::uint64_t size, std::string_view label,
                                                   std::string_view expected_sha256, const fs::path& destination,
                                                   const DownloadProgressSink& progress) {
  auto engine = downloads::shared_client();
  if (!engine) return std::unexpected(engine.error());
  auto response = downloads::send_get(*engine, url);
  // GitHub answers 404 while it hides the maker: the download mirror's copy is the second
  // source. It is checked against the catalogue as it is read, and against the signed
  // digest below like any other.
  std::unique_ptr<release_mirror::Reader> mirrored;
  if (!response) {
    if (response.error().status != 404) return std::unexpected(response.error().message);
    auto second = mirror_catalog::get_release_download(url);
    if (!second) return std::unexpected(second.error());
    auto* reader = std::get_if<std::unique_ptr<release_mirror::Reader>>(&*second);
    if (!reader) return std::unexpected(response.error().message);
    mirrored = std::move(*reader);
  }

  PartFile part(part_file_path(destination));
  if (auto created = part.create(); !created) return created;

  const std::uint64_t bound = size > 0 ? size : unknown_size_cap;
  const double total = static_cast<double>(size > 0 ? size : 1);
  digest::Hasher hasher(digest::Algorithm::sha256);
  std::uint64_t done = 0;
  std::optional<std::string> write_error;
  auto take = [&](std::string_view piece) -> std::optional<std::string> {
    if (piece.size() > bound - done)
      return size > 0 ? fmt::format("{} is longer than its published size of {} bytes.", label, size)
                      : fmt::format("{} is larger than {} bytes.", label, unknown_size_cap);
    hasher.update(piece);
    if (auto written = part.write(piece); !written) {
      write_error = written.error();
      return written.error();
    }
    done += piece.size();
    if (progress) progress(std::min(static_cast<double>(done) / total, 1.0));
    return std::nullopt;
  };

  if (mirrored) {
    std::vector<char> buffer(1 << 16);
    while (true) {
      auto n = mirrored->read(buffer);
      if (!n) return std::unexpected(fmt::format("Download interrupted: {}", n.error()));
      if (*n == 0) break;
      if (auto refused = take(std::string_view(buffer.data(), *n))) {
        if (write_error) return std::unexpected(*write_error);
        return std::unexpected(fmt::format("Download interrupted: {}", *refused));
      }
    }
  } else {
    auto read = response->read_body([&](std::string_view piece) -> std::optional<downloads::DownloadError> {
      if (auto refused = take(piece)) return downloads::DownloadError{*refused};
      return std::nullopt;
    });
    if (write_error) return std::unexpected(*write_error);
    if (!read) return std::unexpected(fmt::format("Download interrupted: {}", read.error().message));
  }

  if (auto matched = backend::check_signed_checksum(label, expected_sha256, hasher.finish_hex()); !matched)
    return std::unexpected(matched.error());
  if (auto closed = part.close(); !closed) return closed;
  return part.rename_to(destination);
}

}  // namespace corvane::releases
