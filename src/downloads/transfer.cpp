#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <cerrno>
#include <fmt/format.h>
#include <system_error>

#include "corvane/base/channel.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/base/text.hpp"
#include "downloads/internal.hpp"

namespace corvane::downloads {
namespace {

// A file descriptor closed when dropped.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd& operator=(Fd&&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool write_all_at(int fd, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes at increasing offsets through a buffer, so that small network pieces do not each
// become a system call.
class BufferedWriter {
 public:
  BufferedWriter(int fd, std::uint64_t offset, std::size_t capacity,
                 const std::function<void(std::uint64_t)>& written)
      : fd_(fd), offset_(offset), written_(written) {
    buffer_.reserve(capacity);
  }
  std::optional<DownloadError> write(std::string_view piece) {
    if (buffer_.size() + piece.size() > buffer_.capacity()) {
      if (auto error = flush()) return error;
      if (piece.size() >= buffer_.capacity()) {
        if (!write_all_at(fd_, piece.data(), piece.size(), offset_)) return io_error(errno);
        offset_ += piece.size();
        if (written_) written_(offset_);
        return std::nullopt;
      }
    }
    buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    return std::nullopt;
  }
  std::optional<DownloadError> flush() {
    if (buffer_.empty()) return std::nullopt;
    if (!write_all_at(fd_, buffer_.data(), buffer_.size(), offset_)) return io_error(errno);
    offset_ += buffer_.size();
    buffer_.clear();
    if (written_) written_(offset_);
    return std::nullopt;
  }

 private:
  int fd_;
  std::uint64_t offset_;
  const std::function<void(std::uint64_t)>& written_;
  std::vector<char> buffer_;
};

std::optional<std::uint64_t> parse_length(const std::optional<std::string>& text) {
  // Digits only: no sign, and at most 19 of them.
  if (!text || text->size() > 19 || text->starts_with('+')) return std::nullopt;
  return text::parse_u64(*text);
}

bool sha1_well_formed(std::string_view sha1) { return sha1.size() == 40 && text::all_hex(sha1, text::HexCase::any); }

std::expected<bool, DownloadError> file_matches_until(const std::filesystem::path& path,
                                                      std::optional<std::uint64_t> size, std::string_view sha1,
                                                      std::uint64_t buffer, const Stop* stop) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return false;
    return std::unexpected(io_error(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(io_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(io_error(EISDIR));
  if (size && static_cast<std::uint64_t>(info.st_size) != *size) return false;
  digest::Hasher hasher(digest::Algorithm::sha1);
  std::vector<char> block(std::max<std::uint64_t>(buffer, 1), '\0');
  while (true) {
    if (stop && stop->raised()) return std::unexpected(cancelled_error());
    ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (n == 0) break;
    hasher.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  // Digests name the same value in either letter case.
  return digest::same_digest(hasher.finish_hex(), sha1);
}

// The same check for a file whose digest was computed while it was written.
std::expected<bool, DownloadError> streamed_matches(const std::filesystem::path& path,
                                                    std::optional<std::uint64_t> size, std::string_view sha1,
                                                    digest::Hasher& hasher) {
  if (size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(io_error(errno));
    if (static_cast<std::uint64_t>(info.st_size) != *size) return false;
  }
  return digest::same_digest(hasher.finish_hex(), sha1);
}

}  // namespace

std::expected<bool, DownloadError> file_matches(const std::filesystem::path& path, std::optional<std::uint64_t> size,
                                                std::string_view sha1, std::uint64_t buffer) {
  return file_matches_until(path, size, sha1, buffer, nullptr);
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void sweep_stale_parts(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto& entry = *it;
    auto status = entry.symlink_status(ec);
    if (ec || std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
    std::string name = entry.path().filename().string();
    constexpr std::string_view prefix = ".corvane-download-", suffix = ".part";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    std::string_view middle(name);
    middle.remove_prefix(prefix.size());
    middle.remove_suffix(suffix.size());
    auto dash = middle.find('-');
    if (dash == std::string_view::npos) continue;
    std::string_view pid_text = middle.substr(0, dash), random = middle.substr(dash + 1);
    if (pid_text.starts_with('+')) pid_text.remove_prefix(1);
    if (pid_text.size() > 10 || pid_text.starts_with('+')) continue;
    auto parsed = text::parse_u64(pid_text);
    if (!parsed) continue;
    if (random.empty() || random.size() > 16 || !text::all_hex(random, text::HexCase::any)) continue;
    std::uint64_t pid = *parsed;
    if (pid == 0 || pid > 0xFFFFFFFFull) continue;
    // A process counts as running when it exists, even when it is not ours to signal.
    if (pid <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()) &&
        (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
      continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

// --- one range into the partial file ----------------------------------------------------------

std::expected<void, DownloadError> transfer_range(const DownloadEngine& engine, const DownloadRequest& request,
                                                  const std::filesystem::path& temporary,
                                                  std::optional<Segment> range, std::optional<std::string> validator,
                                                  const Stop& stop, std::optional<digest::Hasher>* digest,
                                                  const std::function<void(std::uint64_t)>& written) {
  const auto& tuning = engine.tuning();
  const std::uint64_t first = range ? range->first : 0;
  const std::uint64_t last = range ? range->last : (request.size && *request.size > 0 ? *request.size - 1 : 0);
  const std::uint64_t total = range ? range->total : request.size.value_or(0);
  std::uint64_t done = 0;

  for (std::uint32_t attempt = 0;; ++attempt) {
    // Bytes already written only count when we can ask for the rest of the same file.
    if (attempt > 0 && (!validator || total == 0)) done = 0;
    if (done > 0 && total > 0 && done == last - first + 1) return {};
    const bool ranged = range.has_value() || (done > 0 && validator && total > 0);

    auto outcome = [&]() -> std::expected<void, DownloadError> {
      std::optional<ByteRange> ask;
      if (ranged) ask = ByteRange{first + done, last};
      auto response = send_get(engine, request.url, ask, validator, stop);
      if (!response) return std::unexpected(response.error());

      auto restart = [](std::string message) {
        DownloadError e{std::move(message)};
        e.range_rejected = true;
        return std::unexpected(std::move(e));
      };
      if (ranged) {
        auto content_range = response->header("Content-Range");
        if (response->status() != 206 || !content_range ||
            *content_range != fmt::format("bytes {}-{}/{}", first + done, last, total))
          return restart("Server ignored or changed the requested byte range");
      } else if (response->status() != 200) {
        return restart("Unexpected partial response");
      }
      auto tag = strong_etag(*response);
      if (!validator) {
        validator = tag;
      } else if (tag != validator) {
        return restart("Resource changed during transfer");
      }

      auto declared = parse_length(response->header("Content-Length"));
      std::optional<std::uint64_t> expected;
      if (ranged)
        expected = last - (first + done) + 1;
      else if (request.size)
        expected = request.size;
      else
        expected = declared;
      if (expected && declared && *declared != *expected) return restart("Inconsistent Content-Length");

      // A whole-file run writes from the first byte, so it starts from an empty file.
      Fd fd(::open(temporary.c_str(), O_WRONLY | O_CLOEXEC | (ranged ? 0 : O_TRUNC)));
      if (!fd.valid()) return std::unexpected(io_error(errno));

      // A file no longer than the buffer goes out piece by piece: a buffer for it would cost an
      // allocation and a copy of every byte to save a few writes.
      const bool small = expected && *expected <= tuning.buffer;
      BufferedWriter writer(fd.get(), first + done, small ? 0 : tuning.buffer, written);
      if (digest && first + done == 0) digest->emplace(digest::Algorithm::sha1);
      std::uint64_t count = 0;
      auto& progress = engine.progress();
      auto read = response->read_body([&](std::string_view piece) -> std::optional<DownloadError> {
        if (expected && count + piece.size() > *expected) {
          DownloadError e{"Response exceeds expected length"};
          e.range_rejected = true;
          return e;
        }
        if (auto error = writer.write(piece)) return error;
        if (digest && *digest) (*digest)->update(piece);
        count += piece.size();
        progress.bytes_received.fetch_add(piece.size(), std::memory_order_relaxed);
        return std::nullopt;
      });
      std::expected<void, DownloadError> result = read;
      if (result && expected && count != *expected) {
        DownloadError e{"Truncated response"};
        e.retryable = true;
        result = std::unexpected(std::move(e));
      }
      // What arrived stays in the file and counts, so a later attempt can resume after it.
      if (auto error = writer.flush()) return std::unexpected(std::move(*error));
      done += count;
      return result;
    }();

    if (outcome) return {};
    if (stop.raised()) return std::unexpected(cancelled_error());
    const auto& error = outcome.error();
    if (!error.retryable || attempt >= tuning.retries) return outcome;
    if (!retry_wait(engine, attempt, error.retry_after, stop)) return std::unexpected(cancelled_error());
  }
}

std::expected<void, DownloadError> transfer_range(const DownloadEngine& engine, const DownloadRequest& request,
                                                  const std::filesystem::path& temporary,
                                                  std::optional<Segment> range, std::optional<std::string> validator,
                                                  const std::atomic<bool>& cancel) {
  return transfer_range(engine, request, temporary, range, std::move(validator), Stop(cancel));
}

// --- the task of one file -------------------------------------------------------------------

namespace {

std::shared_ptr<Semaphore> destination_lock(EngineShared& shared, const std::filesystem::path& path) {
  std::lock_guard lock(shared.destinations_mutex);
  auto& entry = shared.destination_locks[path];
  auto held = entry.lock();
  if (!held) {
    held = std::make_shared<Semaphore>(1);
    entry = held;
  }
  return held;
}

std::shared_ptr<EngineShared::FolderCell> folder_cell(EngineShared& shared, const std::filesystem::path& folder) {
  std::lock_guard lock(shared.folders_mutex);
  auto& cell = shared.folders[folder.string()];
  if (!cell) cell = std::make_shared<EngineShared::FolderCell>();
  return cell;
}

std::expected<void, DownloadError> set_length(const std::filesystem::path& path, std::uint64_t length) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid() || ::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) return std::unexpected(io_error(errno));
  return {};
}

// The answer to "bytes=0-0" must show that the server serves ranges of this very file.
std::expected<std::optional<std::optional<std::string>>, DownloadError> probe(const DownloadEngine& engine,
                                                                              const DownloadRequest& request,
                                                                              const Stop& stop) {
  for (std::uint32_t retries = 0;;) {
    auto response = send_get(engine, request.url, ByteRange{0, 0}, std::nullopt, stop);
    if (!response) {
      const auto& error = response.error();
      if (stop.raised()) return std::unexpected(cancelled_error());
      if (error.retryable && retries < engine.tuning().retries) {
        if (!retry_wait(engine, retries, error.retry_after, stop)) return std::unexpected(cancelled_error());
        ++retries;
        continue;
      }
      if (error.range_rejected) return std::optional<std::optional<std::string>>();
      return std::unexpected(error);
    }
    auto content_range = response->header("Content-Range");
    bool ok = response->status() == 206 && content_range &&
              *content_range == fmt::format("bytes 0-0/{}", *request.size);
    if (!ok) return std::optional<std::optional<std::string>>();
    std::string body;
    bool too_long = false;
    auto read = response->read_body([&](std::string_view piece) -> std::optional<DownloadError> {
      body.append(piece);
      if (body.size() > 1) {
        too_long = true;
        return DownloadError{"probe answer too long"};
      }
      return std::nullopt;
    });
    if (stop.raised()) return std::unexpected(cancelled_error());
    if (!read || too_long || body.size() != 1) return std::optional<std::optional<std::string>>();
    // Without a strong tag nothing shows that all pieces come from one version of the file.
    auto tag = strong_etag(*response);
    if (!tag) return std::optional<std::optional<std::string>>();
    return std::optional<std::optional<std::string>>(std::move(tag));
  }
}

// What the segments report to the task that runs them: how far each has written, and which
// have ended.
struct SegmentLedger {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint64_t> written;  // per segment, the file offset its bytes reach
  std::deque<std::expected<void, DownloadError>> ended;
  std::uint64_t watched = 0;  // the segment the digest waits on; others wake nobody
};

// Reads [from, to) of the file into the digest.
std::optional<DownloadError> hash_file_range(int fd, std::uint64_t from, std::uint64_t to, std::vector<char>& block,
                                             digest::Hasher& hasher) {
  while (from < to) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - from));
    ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(from));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (n == 0) return io_error(EIO);  // the file is shorter than its pieces said
    hasher.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
    from += static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

// Runs the segments with at most `segments` in flight; the first failure in order of completion.
// Meanwhile the SHA-1 follows the part of the file that is complete from its first byte, read
// back from the page cache, so little is left to read once the last piece is in.
std::expected<digest::Hasher, DownloadError> run_segments(const DownloadEngine& engine, const DownloadRequest& request,
                                                          const std::filesystem::path& temporary,
                                                          const SegmentPlan& plan,
                                                          const std::optional<std::string>& validator,
                                                          const Stop& stop) {
  auto segment_end = [&](std::uint64_t index) { return segment_range(plan, index)->last + 1; };
  SegmentLedger ledger;
  ledger.written.resize(plan.count);
  for (std::uint64_t i = 0; i < plan.count; ++i) ledger.written[i] = segment_range(plan, i)->first;

  digest::Hasher hasher(digest::Algorithm::sha1);
  std::vector<char> block(std::max<std::uint64_t>(engine.tuning().buffer, 1), '\0');
  Fd reader(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<DownloadError> first_failure;
  if (!reader.valid()) first_failure = io_error(errno);
  std::uint64_t hashed = 0, frontier = 0;

  // The end of the part complete from the first byte; with the ledger's lock held.
  auto complete_until = [&] {
    std::uint64_t end = ledger.written[frontier];
    while (frontier + 1 < plan.count && end == segment_end(frontier)) end = ledger.written[++frontier];
    ledger.watched = frontier;
    return end;
  };

  std::uint64_t next = 0, running = 0;
  while (next < plan.count || running > 0) {
    while (running < engine.tuning().segments && next < plan.count) {
      const std::uint64_t index = next++;
      auto segment = *segment_range(plan, index);
      ++running;
      download_runtime().spawn([&engine, &request, &temporary, &ledger, index, segment, validator, stop] {
        std::function<void(std::uint64_t)> written = [&ledger, index](std::uint64_t end) {
          std::lock_guard lock(ledger.mutex);
          ledger.written[index] = end;
          if (index == ledger.watched) ledger.changed.notify_one();
        };
        auto result = transfer_range(engine, request, temporary, segment, validator, stop, nullptr, written);
        std::lock_guard lock(ledger.mutex);
        ledger.ended.push_back(std::move(result));
        ledger.changed.notify_one();
      });
    }

    std::uint64_t end = hashed;
    {
      std::unique_lock lock(ledger.mutex);
      // Once a segment failed or a stop came, the digest is of no use: only the ends count.
      ledger.changed.wait(lock, [&] {
        if (!ledger.ended.empty()) return true;
        if (first_failure || stop.raised()) return false;
        end = complete_until();
        return end > hashed;
      });
      while (!ledger.ended.empty()) {
        auto result = std::move(ledger.ended.front());
        ledger.ended.pop_front();
        --running;
        if (!result.has_value() && !first_failure) first_failure = result.error();
      }
      if (!first_failure && !stop.raised()) end = complete_until();
    }
    if (first_failure || stop.raised() || end <= hashed) continue;
    if (auto error = hash_file_range(reader.get(), hashed, end, block, hasher)) {
      first_failure = std::move(error);
      continue;
    }
    hashed = end;
  }
  if (first_failure) return std::unexpected(std::move(*first_failure));
  if (stop.raised()) return std::unexpected(cancelled_error());
  // Every segment ended well, so the rest of the file is in place.
  if (auto error = hash_file_range(reader.get(), hashed, plan.total, block, hasher))
    return std::unexpected(std::move(*error));
  return hasher;
}

}  // namespace

std::expected<void, DownloadError> download_task(const DownloadEngine& engine, const DownloadRequest& request,
                                                 const Stop& stop) {
  if (!sha1_well_formed(request.sha1)) return std::unexpected(DownloadError{"Artifact requires a 40-character SHA-1"});
  auto& shared = engine.shared();
  const auto& tuning = engine.tuning();

  auto destination = destination_lock(shared, request.path);
  auto held = take_permit(destination, stop);
  if (!held) return std::unexpected(cancelled_error());
  auto slot = take_permit(shared.file_slots, stop);
  if (!slot) return std::unexpected(cancelled_error());

  auto& progress = engine.progress();
  progress.active.fetch_add(1);
  struct Active {
    DownloadProgress& p;
    ~Active() { p.active.fetch_sub(1); }
  } active{progress};

  std::filesystem::path folder = request.path.parent_path();
  if (folder.empty()) folder = ".";

  auto cell = folder_cell(shared, folder);
  {
    std::lock_guard lock(cell->mutex);
    if (!cell->done) {
      sweep_stale_parts(folder);
      cell->done = true;
    }
  }

  auto present = file_matches_until(request.path, request.size, request.sha1, tuning.buffer, &stop);
  if (!present) return std::unexpected(present.error());
  if (*present) return {};

  static const unsigned pid = static_cast<unsigned>(::getpid());
  std::filesystem::path temporary = folder / fmt::format(".corvane-download-{}-{:x}.part", pid, os_random());
  {
    auto create = [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); };
    int made = create();
    if (made < 0 && errno == ENOENT) {
      // The folders are made under the folder's lock, and only when the partial file finds none.
      std::lock_guard lock(cell->mutex);
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) return std::unexpected(io_error(ec));
      made = create();
    }
    Fd fd(made);
    if (!fd.valid()) return std::unexpected(io_error(errno));
  }
  TempFileGuard guard(temporary);

  bool single = true;
  std::optional<digest::Hasher> streamed;
  const std::uint64_t size = request.size.value_or(0);
  if (request.size && size >= tuning.threshold && size > tuning.minimum_segment && tuning.segments >= 2) {
    auto probed = probe(engine, request, stop);
    if (!probed) return std::unexpected(probed.error());
    if (probed->has_value()) {
      if (auto sized = set_length(temporary, size); !sized) return sized;
      auto pieces = run_segments(engine, request, temporary, plan_segments(size, tuning), **probed, stop);
      if (stop.raised()) return std::unexpected(cancelled_error());
      if (!pieces && !pieces.error().range_rejected) return std::unexpected(std::move(pieces.error()));
      single = !pieces.has_value();
      if (pieces) streamed.emplace(std::move(*pieces));
    }
  }

  // One stream is checked from the bytes as they were written; pieces that arrive out of order
  // were checked from the file as its complete part grew.
  if (single) {
    // A refused range or a changed file starts the whole file once more from its first byte.
    // Each run writes from the first byte, which empties the partial file first.
    for (int run = 0; run < 2; ++run) {
      auto result = transfer_range(engine, request, temporary, std::nullopt, std::nullopt, stop, &streamed);
      if (result) break;
      if (stop.raised()) return std::unexpected(cancelled_error());
      if (!result.error().range_rejected || run == 1) return result;
    }
  }

  auto verified = streamed ? streamed_matches(temporary, request.size, request.sha1, *streamed)
                           : file_matches_until(temporary, request.size, request.sha1, tuning.buffer, &stop);
  if (!verified) return std::unexpected(verified.error());
  if (!*verified) return std::unexpected(DownloadError{"Downloaded size or SHA-1 does not match the manifest"});
  if (stop.raised()) return std::unexpected(cancelled_error());

  std::error_code ec;
  std::filesystem::rename(temporary, request.path, ec);
  if (ec) return std::unexpected(io_error(ec));
  guard.release();
  return {};
}

std::expected<void, DownloadError> download_task(const DownloadEngine& engine, const DownloadRequest& request,
                                                 const std::atomic<bool>& cancel) {
  return download_task(engine, request, Stop(cancel));
}

}  // namespace corvane::downloads
