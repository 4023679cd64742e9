#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <thread>

#include "corvane/base/assert.hpp"
#include "downloads/http.hpp"
#include "downloads/internal.hpp"

namespace corvane::downloads {
namespace {

// Decimal digits with an optional leading "+"; anything else, or an overflow, is none.
template <class T>
std::optional<T> parse_unsigned(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string_view text(value);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  T out{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

thread_local bool engine_thread = false;

std::mutex& current_progress_mutex() {
  static std::mutex m;
  return m;
}
std::weak_ptr<DownloadProgress>& current_progress() {
  static std::weak_ptr<DownloadProgress> p;
  return p;
}

void make_current(const std::shared_ptr<DownloadProgress>& progress) {
  std::lock_guard lock(current_progress_mutex());
  current_progress() = progress;
}

}  // namespace

DownloadError cancelled_error() { return DownloadError{std::string(cancel_text)}; }

DownloadError io_error(const std::error_code& code) { return DownloadError{code.message()}; }
DownloadError io_error(int errno_value) { return io_error(std::error_code(errno_value, std::generic_category())); }

std::uint64_t os_random() {
  std::uint64_t value = 0;
  auto* p = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    ssize_t n = ::getrandom(p + got, sizeof value - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return value;
}

// --- tuning ---------------------------------------------------------------------------------

DownloadTuning tuning_from_env() {
  DownloadTuning t;
  auto seconds = [](const char* name, std::chrono::seconds fallback) {
    auto v = parse_unsigned<std::uint64_t>(name);
    if (!v) return fallback;
    // Far beyond any useful wait; keeps the arithmetic of durations in range.
    return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(*v, 1ull << 40)));
  };
  t.connect_timeout = seconds("CORVANE_DOWNLOAD_CONNECT_TIMEOUT", t.connect_timeout);
  t.read_timeout = seconds("CORVANE_DOWNLOAD_READ_TIMEOUT", t.read_timeout);
  if (t.connect_timeout.count() == 0) t.connect_timeout = std::chrono::seconds(1);
  if (t.read_timeout.count() == 0) t.read_timeout = std::chrono::seconds(1);
  auto count = [](const char* name, std::uint64_t fallback) { return parse_unsigned<std::uint64_t>(name).value_or(fallback); };
  t.files = count("CORVANE_DOWNLOAD_FILES", t.files);
  t.connections = count("CORVANE_DOWNLOAD_CONNECTIONS", t.connections);
  t.per_host = count("CORVANE_DOWNLOAD_PER_HOST", t.per_host);
  t.segments = count("CORVANE_DOWNLOAD_SEGMENTS", t.segments);
  t.threshold = count("CORVANE_DOWNLOAD_THRESHOLD", t.threshold);
  t.minimum_segment = count("CORVANE_DOWNLOAD_MINIMUM_SEGMENT", t.minimum_segment);
  t.buffer = count("CORVANE_DOWNLOAD_BUFFER", t.buffer);
  t.retries = parse_unsigned<std::uint32_t>("CORVANE_DOWNLOAD_RETRIES").value_or(t.retries);
  return t;
}

DownloadTuning clamp_tuning(DownloadTuning t) {
  t.connect_timeout = std::max(t.connect_timeout, std::chrono::seconds(1));
  t.read_timeout = std::max(t.read_timeout, std::chrono::seconds(1));
  t.files = std::clamp<std::uint64_t>(t.files, 1, 1024);
  t.connections = std::clamp<std::uint64_t>(t.connections, 1, 1024);
  t.per_host = std::clamp<std::uint64_t>(t.per_host, 1, 1024);
  t.segments = std::clamp<std::uint64_t>(t.segments, 1, 16);
  t.minimum_segment = std::max<std::uint64_t>(t.minimum_segment, 1);
  t.buffer = std::clamp<std::uint64_t>(t.buffer, 65536, 262144);
  return t;
}

// --- segments -------------------------------------------------------------------------------

std::optional<Segment> segment_range(const SegmentPlan& plan, std::uint64_t index) {
  if (index >= plan.count || plan.size == 0) return std::nullopt;
  std::uint64_t first = index * plan.size;
  if (first >= plan.total) return std::nullopt;
  std::uint64_t end = std::min(first + plan.size, plan.total);
  return Segment{first, end - 1, plan.total};
}

SegmentPlan plan_segments(std::uint64_t size, const DownloadTuning& tuning) {
  const std::uint64_t pieces = 4 * tuning.segments;
  std::uint64_t chunk = std::max((size + pieces - 1) / pieces, tuning.minimum_segment);
  chunk = std::max<std::uint64_t>(chunk, 1);
  return SegmentPlan{size, chunk, (size + chunk - 1) / chunk};
}

// --- semaphores -----------------------------------------------------------------------------

bool Semaphore::acquire(const Stop& stop) {
  std::unique_lock lock(mutex_);
  while (permits_ == 0) {
    if (stop.raised()) return false;
    available_.wait_for(lock, poll_interval);
  }
  if (stop.raised()) return false;
  --permits_;
  return true;
}

void Semaphore::release() {
  {
    std::lock_guard lock(mutex_);
    ++permits_;
  }
  available_.notify_one();
}

std::optional<Permit> take_permit(const std::shared_ptr<Semaphore>& semaphore, const Stop& stop) {
  if (!semaphore->acquire(stop)) return std::nullopt;
  return Permit(semaphore);
}

// --- runtime --------------------------------------------------------------------------------

void Runtime::spawn(std::function<void()> work) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Idle workers may be taken by jobs queued before this one, so compare with the queue.
    if (queue_.size() > idle_) {
      start = true;
      ++threads_;
    }
  }
  if (start) {
    std::thread([this] { worker(); }).detach();
  } else {
    ready_.notify_one();
  }
}

std::size_t Runtime::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void Runtime::worker() {
  engine_thread = true;
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      // The worker counts itself idle exactly while it waits here.
      ++idle_;
      Clock* on = &clock();
      auto since = on->now();
      while (queue_.empty()) {
        if (&clock() != on) {  // a test put another clock in place: count from its now
          on = &clock();
          since = on->now();
        }
        auto left = idle_limit_ - (on->now() - since);
        if (left <= Clock::Duration::zero()) break;
        // Woken now and then so that a clock moved by a test is seen.
        ready_.wait_for(lock, std::min<Clock::Duration>(left, std::chrono::milliseconds(100)));
      }
      --idle_;
      if (queue_.empty()) {
        --threads_;
        return;
      }
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // what the job held goes now, not when the next one comes
    lock.lock();
  }
}

Runtime& download_runtime() {
  // Never destroyed: detached workers may still wait on it while the process ends.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

bool on_engine_thread() { return engine_thread; }

// --- engine ---------------------------------------------------------------------------------

const DownloadTuning& DownloadEngine::tuning() const { return shared_->tuning; }

std::expected<DownloadEngine, std::string> new_engine(DownloadTuning tuning) {
  auto shared = std::make_shared<EngineShared>();
  shared->tuning = clamp_tuning(tuning);
  auto client = build_http_client(shared->tuning, std::nullopt);
  if (!client) return std::unexpected(client.error().message);
  shared->default_client = std::move(*client);
  shared->connection_slots = std::make_shared<Semaphore>(shared->tuning.connections);
  shared->file_slots = std::make_shared<Semaphore>(shared->tuning.files);
  auto progress = std::make_shared<DownloadProgress>();
  make_current(progress);
  return DownloadEngine(std::move(shared), std::move(progress));
}

std::expected<DownloadEngine, std::string> shared_client() {
  static const std::expected<DownloadEngine, std::string> engine = new_engine(tuning_from_env());
  return engine;
}

DownloadEngine new_progress(const DownloadEngine& engine) {
  auto progress = std::make_shared<DownloadProgress>();
  make_current(progress);
  return DownloadEngine(engine.shared_, std::move(progress));
}

std::atomic<bool>& cancel_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

const std::atomic<bool>& never_cancelled() {
  static const std::atomic<bool> flag{false};
  return flag;
}

// --- progress -------------------------------------------------------------------------------

namespace {
std::uint64_t pending_of(std::uint64_t total, std::uint64_t active, std::uint64_t complete, std::uint64_t failed) {
  std::uint64_t busy = active + complete + failed;
  return total > busy ? total - busy : 0;
}

double speed_of(const DownloadProgress& p, Clock::Duration elapsed) {
  double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
  return static_cast<double>(p.bytes_received.load()) / 1048576.0 / seconds;
}
}  // namespace

std::shared_ptr<DownloadProgress> current_progress_record() {
  std::lock_guard lock(current_progress_mutex());
  return current_progress().lock();
}

std::optional<ProgressStats> progress_stats() {
  auto p = current_progress_record();
  if (!p) return std::nullopt;
  ProgressStats s;
  s.active = p->active.load();
  s.connections = p->connections.load();
  s.complete = p->complete.load();
  s.failed = p->failed.load();
  s.pending = pending_of(p->files_total.load(), s.active, s.complete, s.failed);
  if (s.active + s.pending == 0) return std::nullopt;
  s.retries = p->retries.load();
  s.bytes_received = p->bytes_received.load();
  s.bytes_expected = p->bytes_expected.load();
  s.bytes_complete = p->bytes_complete.load();
  s.elapsed = clock().now() - p->start;
  s.speed = speed_of(*p, s.elapsed);
  s.last_file = std::chrono::microseconds(p->last_file_micros.load());
  return s;
}

FileCountProgress& file_count_progress() {
  static FileCountProgress counts;
  return counts;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> progress_snapshot() {
  if (auto s = progress_stats()) return std::pair{s->complete, s->complete + s->active + s->pending + s->failed};
  auto& counts = file_count_progress();
  std::uint64_t total = counts.total.load();
  if (total == 0) return std::nullopt;
  return std::pair{std::min(counts.done.load(), total), total};
}

std::string progress_line(const DownloadProgress& p) {
  std::uint64_t active = p.active.load(), complete = p.complete.load(), failed = p.failed.load();
  std::uint64_t pending = pending_of(p.files_total.load(), active, complete, failed);
  return fmt::format("{} files complete, {} active, {} pending; {:.2f} MiB/s; {}/{} bytes", complete, active, pending,
                     speed_of(p, clock().now() - p.start), p.bytes_complete.load(), p.bytes_expected.load());
}

// --- helpers --------------------------------------------------------------------------------

std::string display_url(std::string_view url) {
  auto cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

}  // namespace corvane::downloads
