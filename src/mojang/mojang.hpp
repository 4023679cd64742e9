#pragma once

// The file-count batch runner of the game files: a fixed pool of workers over a list of
// files, a progress line about once a second, and one summary error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "downloads/downloads.hpp"

namespace corvane::mojang {

// What a file-count batch needs from its caller.
template <class File>
struct FileBatchContext {
  // The per-file step: keep a file already present with its listed SHA-1, or fetch it through
  // the caller's fetch operation, check it and store it.
  std::function<std::expected<void, std::string>(const File&)> step;
  // How the first error names its file.
  std::function<std::string(const File&)> name;
  // The caller's cancel flag.
  const std::atomic<bool>* cancel = &downloads::never_cancelled();
};

// None when every file succeeded; else the first error ("{file} {error}"), unchanged with the
// stop flag or for a cancel, otherwise "{failed} of {total} files failed, the first: {error}".
template <class File>
std::optional<std::string> run_file_batch(std::span<const File> files, std::size_t worker_limit,
                                          const FileBatchContext<File>& context,
                                          const std::function<void(const std::string&)>& progress,
                                          bool stop_at_first_failure) {
  auto& counts = downloads::file_count_progress();
  const std::uint64_t total = files.size();
  counts.done = 0;
  counts.total = total;

  const std::size_t workers =
      worker_limit == 0 ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(worker_limit, files.size()));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = workers;
  std::optional<std::string> first;
  std::uint64_t failed = 0;

  auto work = [&] {
    while (true) {
      {
        std::lock_guard lock(mutex);
        if (context.cancel->load()) {
          if (!first) first = std::string(downloads::cancel_text);
          break;
        }
        if (stop_at_first_failure && first) break;
      }
      const std::size_t index = next.fetch_add(1);
      if (index >= files.size()) break;
      auto result = context.step(files[index]);
      counts.done.fetch_add(1);
      if (!result) {
        std::lock_guard lock(mutex);
        ++failed;
        if (!first) first = fmt::format("{} {}", context.name(files[index]), result.error());
      }
    }
    std::lock_guard lock(mutex);
    --running;
    ended.notify_all();
  };

  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  {
    std::unique_lock lock(mutex);
    for (unsigned polls = 1;; ++polls) {
      if (ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
      if (polls % 10 == 0 && progress) {
        lock.unlock();
        progress(fmt::format("{} of {} files", counts.done.load(), total));
        lock.lock();
      }
    }
  }
  pool.clear();
  counts.total = 0;

  if (!first) return std::nullopt;
  if (stop_at_first_failure || *first == downloads::cancel_text) return first;
  return fmt::format("{} of {} files failed, the first: {}", failed, total, *first);
}

}  // namespace corvane::mojang
