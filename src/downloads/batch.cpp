#include <fmt/format.h>

#include <mutex>
#include <thread>

#include "corvane/base/assert.hpp"
#include "corvane/base/channel.hpp"
#include "downloads/internal.hpp"

namespace corvane::downloads {
namespace {

void forget_destination(EngineShared& shared, const std::filesystem::path& path) {
  std::lock_guard lock(shared.destinations_mutex);
  auto it = shared.destination_locks.find(path);
  if (it != shared.destination_locks.end() && it->second.expired()) shared.destination_locks.erase(it);
}

// One file, counted into the progress record. A file that its batch dropped (`dropped` set)
// counts neither as complete nor as failed.
std::expected<void, std::string> run_file(const DownloadEngine& engine, const DownloadRequest& request,
                                          const Stop& stop, const std::atomic<bool>* dropped) {
  const auto start = clock().now();
  auto result = download_task(engine, request, stop);
  if (!result && stop.raised()) result = std::unexpected(cancelled_error());
  const auto elapsed = clock().now() - start;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  auto& progress = engine.progress();
  progress.last_file_micros.store(micros < 0 ? 0 : static_cast<std::uint64_t>(micros));
  forget_destination(engine.shared(), request.path);
  if (dropped && dropped->load()) return std::unexpected(std::string(cancel_text));
  if (result) {
    progress.complete.fetch_add(1);
    progress.bytes_complete.fetch_add(request.size.value_or(0));
    return {};
  }
  progress.failed.fetch_add(1);
  if (result.error().message == cancel_text) return std::unexpected(std::string(cancel_text));
  return std::unexpected(fmt::format("{}: {} (after {:.2f}s)", display_url(request.url), result.error().message,
                                     std::chrono::duration<double>(elapsed).count()));
}

using Tick = std::function<void()>;

// The batch, from the calling thread: at most `files` jobs on the engine's threads, each taking
// the next file of the list when it is done with one, so that files do not each pass through
// this thread.
std::expected<void, std::string> batch(const DownloadEngine& engine, std::span<const DownloadRequest> requests,
                                       bool stop_at_first_failure, const Stop& outer, const Tick& tick) {
  auto& progress = engine.progress();
  std::uint64_t known = 0;
  for (const auto& r : requests) known += r.size.value_or(0);
  progress.files_total.fetch_add(requests.size());
  progress.bytes_expected.fetch_add(known);

  std::atomic<bool> drop{false};
  const Stop stop(outer, drop);
  std::atomic<std::size_t> next{0};
  std::mutex first_mutex;
  std::optional<std::string> first_error;
  Channel<bool> finished;
  const std::size_t jobs = std::min<std::size_t>(engine.tuning().files, requests.size());
  for (std::size_t j = 0; j < jobs; ++j) {
    download_runtime().spawn([&, stop, finished] {
      while (!drop.load() && !outer.raised()) {
        const std::size_t i = next.fetch_add(1);
        if (i >= requests.size()) break;
        auto result = run_file(engine, requests[i], stop, &drop);
        if (result) continue;
        std::lock_guard lock(first_mutex);
        // A file that the batch dropped does not count.
        if (drop.load() || first_error) continue;
        first_error = result.error();
        if (stop_at_first_failure) drop.store(true);
      }
      finished.send(true);
    });
  }
  for (std::size_t running = jobs; running > 0;) {
    if (finished.recv_for(poll_interval)) --running;
    if (tick) tick();
  }
  if (!first_error && outer.raised() && next.load() < requests.size()) first_error = std::string(cancel_text);
  if (first_error) return std::unexpected(*first_error);
  return {};
}

Tick progress_tick(const DownloadEngine& engine, const ProgressCallback& callback) {
  if (!callback) return {};
  auto next = std::make_shared<Clock::Instant>(clock().now() + std::chrono::seconds(1));
  return [engine, callback, next] {
    auto now = clock().now();
    if (now < *next) return;
    callback(progress_line(engine.progress()));
    while (*next <= now) *next += std::chrono::seconds(1);
  };
}

std::expected<std::optional<std::string>, std::string> two_batches(const DownloadEngine& engine,
                                                                   std::span<const DownloadRequest> first,
                                                                   std::span<const DownloadRequest> second,
                                                                   const Stop& outer, const Tick& tick) {
  std::atomic<bool> end_second{false};
  const Stop second_stop(outer, end_second);
  Channel<std::expected<void, std::string>> second_done;
  download_runtime().spawn([&engine, second, second_stop, second_done] {
    second_done.send(batch(engine, second, false, second_stop, {}));
  });
  auto first_result = batch(engine, first, true, outer, tick);
  if (!first_result) {
    end_second.store(true);
    second_done.recv();
    return std::unexpected(first_result.error());
  }
  while (true) {
    auto result = second_done.recv_for(poll_interval);
    if (tick) tick();
    if (!result) continue;
    if (*result) return std::optional<std::string>();
    return std::optional<std::string>(result->error());
  }
}

std::expected<std::string, std::string> metadata(const DownloadEngine& engine, std::string_view url,
                                                 const Stop& stop) {
  for (std::uint32_t attempt = 0;; ++attempt) {
    std::string body;
    auto outcome = [&]() -> std::expected<void, DownloadError> {
      auto response = send_get(engine, url, std::nullopt, std::nullopt, stop);
      if (!response) return std::unexpected(response.error());
      if (response->status() != 200) return std::unexpected(DownloadError{"Unexpected partial metadata response"});
      auto& progress = engine.progress();
      return response->read_body([&](std::string_view piece) -> std::optional<DownloadError> {
        if (body.size() + piece.size() > metadata_limit) return DownloadError{"Metadata exceeds 16 MiB"};
        body.append(piece);
        progress.bytes_received.fetch_add(piece.size(), std::memory_order_relaxed);
        return std::nullopt;
      });
    }();
    if (outcome) return body;
    if (stop.raised()) return std::unexpected(std::string(cancel_text));
    const auto& error = outcome.error();
    if (!error.retryable || attempt >= engine.tuning().retries) return std::unexpected(error.message);
    if (!retry_wait(engine, attempt, error.retry_after, stop)) return std::unexpected(std::string(cancel_text));
  }
}

void assert_not_engine_thread() {
  CORVANE_ASSERT(!on_engine_thread(), "a blocking download entry was called on a download engine thread");
}

}  // namespace

std::expected<void, std::string> run_file(const DownloadEngine& engine, const DownloadRequest& request,
                                          const std::atomic<bool>& cancel) {
  return run_file(engine, request, Stop(cancel), nullptr);
}

std::expected<void, std::string> download_one(const DownloadEngine& engine, const DownloadRequest& request,
                                              const std::atomic<bool>& cancel) {
  engine.progress().files_total.fetch_add(1);
  engine.progress().bytes_expected.fetch_add(request.size.value_or(0));
  return run_file(engine, request, cancel);
}

void wait_cancelled(const std::atomic<bool>& cancel) {
  while (!cancel.load(std::memory_order_acquire)) std::this_thread::sleep_for(poll_interval);
}

std::expected<void, std::string> run_batch(const DownloadEngine& engine, std::span<const DownloadRequest> requests,
                                           bool stop_at_first_failure, const std::atomic<bool>& cancel) {
  return batch(engine, requests, stop_at_first_failure, Stop(cancel), {});
}

std::expected<void, std::string> run_batch_with_progress(const DownloadEngine& engine,
                                                         std::span<const DownloadRequest> requests,
                                                         const ProgressCallback& progress,
                                                         const std::atomic<bool>& cancel) {
  return batch(engine, requests, true, Stop(cancel), progress_tick(engine, progress));
}

std::expected<std::optional<std::string>, std::string> download_two_reporting(
    const DownloadEngine& engine, std::span<const DownloadRequest> first, std::span<const DownloadRequest> second,
    const std::atomic<bool>& cancel, const ProgressCallback& reporter) {
  return two_batches(engine, first, second, Stop(cancel), progress_tick(engine, reporter));
}

std::expected<std::string, std::string> fetch_metadata_task(const DownloadEngine& engine, std::string_view url,
                                                            const std::atomic<bool>& cancel) {
  return metadata(engine, url, Stop(cancel));
}

// --- blocking entries -----------------------------------------------------------------------

std::expected<void, std::string> download_file(const DownloadEngine& engine, const DownloadRequest& request,
                                               const std::atomic<bool>& cancel) {
  assert_not_engine_thread();
  return download_one(engine, request, cancel);
}

std::expected<void, std::string> download_batch(const DownloadEngine& engine,
                                                std::span<const DownloadRequest> requests,
                                                const ProgressCallback& progress, const std::atomic<bool>& cancel) {
  assert_not_engine_thread();
  return run_batch_with_progress(engine, requests, progress, cancel);
}

std::expected<std::optional<std::string>, std::string> download_two_blocking(const DownloadEngine& engine,
                                                                             std::span<const DownloadRequest> first,
                                                                             std::span<const DownloadRequest> second,
                                                                             const std::atomic<bool>& cancel,
                                                                             const ProgressCallback& reporter) {
  assert_not_engine_thread();
  return download_two_reporting(engine, first, second, cancel, reporter);
}

std::expected<std::string, std::string> get_bytes(const DownloadEngine& engine, std::string_view url,
                                                  const std::atomic<bool>& cancel) {
  assert_not_engine_thread();
  return fetch_metadata_task(engine, url, cancel);
}

}  // namespace corvane::downloads

namespace corvane::downloads {

std::expected<std::string, std::string> fetch_bytes(std::string_view url) {
  auto engine = shared_client();
  if (!engine) return std::unexpected(engine.error());
  // A document fetched while a batch runs shows in that batch's progress.
  DownloadEngine reporting = *engine;
  if (auto current = current_progress_record()) reporting = DownloadEngine(engine->shared_, std::move(current));
  return get_bytes(reporting, url, never_cancelled());
}

}  // namespace corvane::downloads
