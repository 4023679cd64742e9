#pragma once

// The download engine: every file and document the launcher fetches for the game goes
// through one process-wide engine with shared limits, destination locks and progress
// counters. Work runs on the calling thread and on the engine's own worker threads; the
// blocking entries ("download_file", "download_batch", "get_bytes", ...) are what worker
// threads of the rest of the program call.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/base/clock.hpp"

namespace corvane::downloads {

// Callers compare an error with this text, byte for byte, to tell a cancel from a failure.
inline constexpr std::string_view cancel_text = "Download cancelled. Download again to go on where it stopped.";

// Documents read into memory are refused above this size.
inline constexpr std::uint64_t metadata_limit = 16 * 1024 * 1024;

// ---------------------------------------------------------------------------------------------
// Tuning

struct DownloadTuning {
  std::chrono::seconds connect_timeout{10};  // CORVANE_DOWNLOAD_CONNECT_TIMEOUT
  std::chrono::seconds read_timeout{30};     // CORVANE_DOWNLOAD_READ_TIMEOUT: no byte for this long
  std::uint64_t files = 16;                  // CORVANE_DOWNLOAD_FILES
  std::uint64_t connections = 32;            // CORVANE_DOWNLOAD_CONNECTIONS
  std::uint64_t per_host = 16;               // CORVANE_DOWNLOAD_PER_HOST
  std::uint64_t segments = 8;                // CORVANE_DOWNLOAD_SEGMENTS
  std::uint64_t threshold = 33554432;        // CORVANE_DOWNLOAD_THRESHOLD
  std::uint64_t minimum_segment = 4194304;   // CORVANE_DOWNLOAD_MINIMUM_SEGMENT
  std::uint64_t buffer = 131072;             // CORVANE_DOWNLOAD_BUFFER
  std::uint32_t retries = 5;                 // CORVANE_DOWNLOAD_RETRIES

  bool operator==(const DownloadTuning&) const = default;
};

// Read from the environment, before the bounds; never fails.
DownloadTuning tuning_from_env();
// The bounds the engine applies (time-outs at least 1 s, files/connections/per_host 1..1024,
// segments 1..16, minimum_segment at least 1, buffer 64 KiB..256 KiB).
DownloadTuning clamp_tuning(DownloadTuning tuning);

// ---------------------------------------------------------------------------------------------
// Records

// One file to fetch.
struct DownloadRequest {
  std::optional<std::uint64_t> size;  // expected length, when the manifest gives one
  std::string url;
  std::filesystem::path path;  // destination; its folder is made when missing
  std::string sha1;            // 40 hexadecimal digits, either case
};

// A failed request or transfer.
struct DownloadError {
  std::string message;  // a finished sentence for the user
  std::chrono::milliseconds retry_after{0};
  bool retryable = false;
  // The bytes received so far cannot be trusted (a range was refused or ignored, or the file
  // changed on the server): start again with one plain request.
  bool range_rejected = false;
  // The HTTP status of an answer that failed the request; 0 when none came.
  int status = 0;
};

// Counters shared by the downloads that report into one record.
struct DownloadProgress {
  std::atomic<std::uint64_t> files_total{0};
  std::atomic<std::uint64_t> active{0};
  std::atomic<std::uint64_t> connections{0};
  std::atomic<std::uint64_t> complete{0};
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> retries{0};
  std::atomic<std::uint64_t> bytes_received{0};
  std::atomic<std::uint64_t> bytes_expected{0};
  std::atomic<std::uint64_t> bytes_complete{0};
  std::atomic<std::uint64_t> last_file_micros{0};
  Clock::Instant start = clock().now();
};

struct ProgressStats {
  std::uint64_t active = 0;
  std::uint64_t connections = 0;
  std::uint64_t complete = 0;
  std::uint64_t pending = 0;
  std::uint64_t failed = 0;
  std::uint64_t retries = 0;
  std::uint64_t bytes_received = 0;
  std::uint64_t bytes_expected = 0;
  std::uint64_t bytes_complete = 0;
  double speed = 0;  // MiB per second since the record began
  Clock::Duration elapsed{};
  std::chrono::microseconds last_file{0};
};

// A byte range of a request, both ends included.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// A byte range of a transfer, with the file's total length.
struct Segment {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
  bool operator==(const Segment&) const = default;
};

// How a ranged download is cut: `count` pieces of `size` bytes (the last one shorter).
struct SegmentPlan {
  std::uint64_t total = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};
// The piece with this index, none past the last one.
std::optional<Segment> segment_range(const SegmentPlan& plan, std::uint64_t index);
// The plan of a segmented download of `size` bytes under this tuning.
SegmentPlan plan_segments(std::uint64_t size, const DownloadTuning& tuning);

// ---------------------------------------------------------------------------------------------
// The engine

class HttpClient;
struct EngineShared;

// The engine record. Copies are cheap and share everything: limits, tables, clients, and the
// progress record (except copies made by `new_progress`, which report into a new record).
class DownloadEngine {
 public:
  const DownloadTuning& tuning() const;
  DownloadProgress& progress() const { return *progress_; }

  // Internal state shared by the engine's modules.
  EngineShared& shared() const { return *shared_; }
  std::shared_ptr<DownloadProgress> progress_record() const { return progress_; }

 private:
  friend std::expected<DownloadEngine, std::string> new_engine(DownloadTuning tuning);
  friend DownloadEngine new_progress(const DownloadEngine& engine);
  friend std::expected<std::string, std::string> fetch_bytes(std::string_view url);
  DownloadEngine(std::shared_ptr<EngineShared> shared, std::shared_ptr<DownloadProgress> progress)
      : shared_(std::move(shared)), progress_(std::move(progress)) {}

  std::shared_ptr<EngineShared> shared_;
  std::shared_ptr<DownloadProgress> progress_;
};

// A new engine: the tuning after its bounds, the client without proxy, empty tables, a new
// progress record. Fails with the text of the HTTP client builder.
std::expected<DownloadEngine, std::string> new_engine(DownloadTuning tuning);

// The process-wide engine, built once from the environment on first use; a failed build is
// kept and its text handed to every caller.
std::expected<DownloadEngine, std::string> shared_client();

// A copy of the engine that reports into a new progress record, which becomes the current one.
DownloadEngine new_progress(const DownloadEngine& engine);

// The process-wide flag that the window's cancel action sets.
std::atomic<bool>& cancel_flag();
// A flag that is never set, for callers without one.
const std::atomic<bool>& never_cancelled();

// ---------------------------------------------------------------------------------------------
// HTTP clients and requests

// The HTTP client settings for one proxy (or none) over the shared HTTP core.
std::expected<std::shared_ptr<HttpClient>, DownloadError> build_http_client(const DownloadTuning& tuning,
                                                                            std::optional<std::string> proxy);
// The engine's client for this proxy text: the one without proxy, or the cached proxied one.
std::expected<std::shared_ptr<HttpClient>, DownloadError> client_for_proxy(const DownloadEngine& engine,
                                                                           std::optional<std::string> proxy);

// A successful answer (status 200-299) whose body has not been read yet. It holds its host
// and connection permits until it is dropped.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;
  // The address that answered (after redirects).
  const std::string& url() const;
  // A header's value (the last one when repeated), names compared without case.
  std::optional<std::string> header(std::string_view name) const;

  // Reads the body piece by piece. `sink` stops the read by returning an error. Transport
  // failures are converted to errors the retry rules understand.
  using Sink = std::function<std::optional<DownloadError>(std::string_view piece)>;
  std::expected<void, DownloadError> read_body(const Sink& sink);

  struct State;
  explicit Response(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// One GET: redirects followed by us (at most 10, https never to another scheme), a host permit
// then a connection permit, the proxy chosen for each hop, "Accept-Encoding: identity", the range
// and an If-Range validator when given. Statuses outside 200-399 become "{url} answered {status}"
// errors (retryable for 408, 429 and 5xx; range_rejected for 400/416 to a ranged request).
std::expected<Response, DownloadError> send_get(const DownloadEngine& engine, std::string_view url,
                                                std::optional<ByteRange> range = std::nullopt,
                                                std::optional<std::string> validator = std::nullopt,
                                                const std::atomic<bool>& cancel = never_cancelled());

// A Retry-After value (seconds or an HTTP date) as a wait, at most 60 s; 0 when unusable.
std::chrono::milliseconds parse_retry_after(std::string_view text, Clock::WallTime now);

// The wait before the retry that follows failed attempt `attempt` (counted from 0):
// min(250 ms × 2^min(attempt, 7) + random mod 251 ms, 30 s), or the server's wait (at most
// 60 s) when longer.
std::chrono::milliseconds retry_delay(std::uint32_t attempt, std::chrono::milliseconds retry_after,
                                      std::uint64_t random);
// Counts a retry and waits `retry_delay` through the clock; returns early (false) on cancel.
bool retry_wait(const DownloadEngine& engine, std::uint32_t attempt, std::chrono::milliseconds retry_after,
                const std::atomic<bool>& cancel = never_cancelled());

// The ETag when it is a strong tag ("..."), else none.
std::optional<std::string> strong_etag(const Response& response);

// ---------------------------------------------------------------------------------------------
// Files

// Transfers one range (or the whole file, without one) into the partial file, resuming after
// a broken attempt when a validator and the total are known.
std::expected<void, DownloadError> transfer_range(const DownloadEngine& engine, const DownloadRequest& request,
                                                  const std::filesystem::path& temporary,
                                                  std::optional<Segment> range,
                                                  std::optional<std::string> validator,
                                                  const std::atomic<bool>& cancel = never_cancelled());

// Whether the file has the expected length (when given) and SHA-1 (any letter case). A
// missing file does not match; other failures to read are errors.
std::expected<bool, DownloadError> file_matches(const std::filesystem::path& path, std::optional<std::uint64_t> size,
                                                std::string_view sha1, std::uint64_t buffer);

// Deletes ".corvane-download-{pid}-{hex}.part" files of processes that no longer run.
void sweep_stale_parts(const std::filesystem::path& folder);
// Removes a file, ignoring every failure.
void remove_quietly(const std::filesystem::path& path);

// Removes the partial file it holds when dropped (after a rename there is nothing left).
class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) remove_quietly(path_);
  }
  // The file took its final name: nothing is left to remove.
  void release() { path_.clear(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One file from the network to its destination, verified before it takes its place.
std::expected<void, DownloadError> download_task(const DownloadEngine& engine, const DownloadRequest& request,
                                                 const std::atomic<bool>& cancel = never_cancelled());

// ---------------------------------------------------------------------------------------------
// Jobs and batches (they count into the engine's progress record)

// One file against a cancel flag: the cancel text, or "{url}: {error} (after {s:.2}s)".
std::expected<void, std::string> run_file(const DownloadEngine& engine, const DownloadRequest& request,
                                          const std::atomic<bool>& cancel);
// Counts the file into the totals, then runs it.
std::expected<void, std::string> download_one(const DownloadEngine& engine, const DownloadRequest& request,
                                              const std::atomic<bool>& cancel);

// Returns when the flag is set (looked at every 25 ms).
void wait_cancelled(const std::atomic<bool>& cancel);

// At most `files` files at once, in list order. With `stop_at_first_failure` the first failure
// ends the batch at once (the running files are cancelled); without it every file runs and the
// first failure in order of completion is the result.
std::expected<void, std::string> run_batch(const DownloadEngine& engine, std::span<const DownloadRequest> requests,
                                           bool stop_at_first_failure,
                                           const std::atomic<bool>& cancel = never_cancelled());

using ProgressCallback = std::function<void(const std::string& line)>;

// run_batch (stopping at the first failure) with the progress line once a second.
std::expected<void, std::string> run_batch_with_progress(const DownloadEngine& engine,
                                                         std::span<const DownloadRequest> requests,
                                                         const ProgressCallback& progress,
                                                         const std::atomic<bool>& cancel = never_cancelled());

// Two lists side by side under one progress line. The first stops at its first failure, which
// ends both; the second runs to its end and its own result (none or an error text) is handed
// back with the success.
std::expected<std::optional<std::string>, std::string> download_two_reporting(
    const DownloadEngine& engine, std::span<const DownloadRequest> first, std::span<const DownloadRequest> second,
    const std::atomic<bool>& cancel, const ProgressCallback& reporter);

// The progress line of a running batch.
std::string progress_line(const DownloadProgress& progress);

// ---------------------------------------------------------------------------------------------
// Documents in memory

// The whole body of a 200 answer, at most 16 MiB, with retries. Not decorated with the URL.
std::expected<std::string, std::string> fetch_metadata_task(const DownloadEngine& engine, std::string_view url,
                                                            const std::atomic<bool>& cancel);

// ---------------------------------------------------------------------------------------------
// Blocking entries for worker threads (never from one of the engine's own threads)

std::expected<void, std::string> download_file(const DownloadEngine& engine, const DownloadRequest& request,
                                               const std::atomic<bool>& cancel);
std::expected<void, std::string> download_batch(const DownloadEngine& engine,
                                                std::span<const DownloadRequest> requests,
                                                const ProgressCallback& progress,
                                                const std::atomic<bool>& cancel = never_cancelled());
std::expected<std::optional<std::string>, std::string> download_two_blocking(const DownloadEngine& engine,
                                                                             std::span<const DownloadRequest> first,
                                                                             std::span<const DownloadRequest> second,
                                                                             const std::atomic<bool>& cancel,
                                                                             const ProgressCallback& reporter);
// A document into memory (for the GitHub client, the mirror catalogue, version lists ...).
std::expected<std::string, std::string> get_bytes(const DownloadEngine& engine, std::string_view url,
                                                  const std::atomic<bool>& cancel);
// The same through the process-wide engine, reporting into the current progress record.
std::expected<std::string, std::string> fetch_bytes(std::string_view url);

// True on the engine's own worker threads, where a blocking entry would deadlock.
bool on_engine_thread();

// ---------------------------------------------------------------------------------------------
// Progress for the window and the command line

// The current progress record's counters; none when no file is active or pending.
std::optional<ProgressStats> progress_stats();

// The file-count pair of a running file-count batch (0 total when none runs).
struct FileCountProgress {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
};
FileCountProgress& file_count_progress();

// (done, total) files of the running downloads, none when nothing is counted.
std::optional<std::pair<std::uint64_t, std::uint64_t>> progress_snapshot();

// ---------------------------------------------------------------------------------------------
// Proxy

// The settings' proxy, trimmed; none when empty or unset (read once, then kept).
std::optional<std::string> configured_proxy();
// Installs the settings' proxy for the whole process.
void apply_proxy_setting(std::optional<std::string> proxy);
// None when the typed text can be used (or is empty), else the message for the user.
std::optional<std::string> parse_proxy_text(std::string_view text);
// The proxy to use for this URL (after the settings, the environment and NO_PROXY), or none.
std::optional<std::string> proxy_for(std::string_view url);

// ---------------------------------------------------------------------------------------------
// Small helpers

// The URL as shown in messages: without its query string, which can carry signed tokens.
std::string display_url(std::string_view url);

// Where GitHub serves a release file of the maker's release repository: the GitHub site,
// the repository, "/releases/download/", then the tag and the file name, each
// percent-encoded.
std::string github_release_download_url(std::string_view tag, std::string_view file_name);

}  // namespace corvane::downloads
