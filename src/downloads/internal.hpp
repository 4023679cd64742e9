#pragma once

// What the engine's modules share and callers never see.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvane/base/digest.hpp"
#include "downloads/downloads.hpp"

namespace corvane::downloads {

// How often every wait looks at the cancel flags.
inline constexpr std::chrono::milliseconds poll_interval{25};

// The flags a running download looks at: the caller's, and those of the batches it runs in.
class Stop {
 public:
  explicit Stop(const std::atomic<bool>& flag) { flags_[count_++] = &flag; }
  Stop(const Stop& parent, const std::atomic<bool>& flag) : flags_(parent.flags_), count_(parent.count_) {
    if (count_ < flags_.size()) flags_[count_++] = &flag;
  }
  bool raised() const {
    for (std::size_t i = 0; i < count_; ++i)
      if (flags_[i]->load(std::memory_order_acquire)) return true;
    return false;
  }

 private:
  std::array<const std::atomic<bool>*, 6> flags_{};
  std::size_t count_ = 0;
};

DownloadError cancelled_error();

// A counting semaphore whose waits give up when the stop flags are raised.
class Semaphore {
 public:
  explicit Semaphore(std::uint64_t permits) : permits_(permits) {}
  bool acquire(const Stop& stop);
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::uint64_t permits_;
};

// One permit, given back when dropped.
class Permit {
 public:
  Permit() = default;
  explicit Permit(std::shared_ptr<Semaphore> semaphore) : semaphore_(std::move(semaphore)) {}
  Permit(Permit&& other) noexcept : semaphore_(std::move(other.semaphore_)) {}
  Permit& operator=(Permit&& other) noexcept {
    if (this != &other) {
      reset();
      semaphore_ = std::move(other.semaphore_);
    }
    return *this;
  }
  ~Permit() { reset(); }
  void reset() {
    if (semaphore_) semaphore_->release();
    semaphore_.reset();
  }

 private:
  std::shared_ptr<Semaphore> semaphore_;
};

// Waits for a permit; none when stopped first.
std::optional<Permit> take_permit(const std::shared_ptr<Semaphore>& semaphore, const Stop& stop);

struct EngineShared {
  DownloadTuning tuning;

  std::mutex clients_mutex;
  std::shared_ptr<HttpClient> default_client;
  std::shared_ptr<HttpClient> proxied_client;
  std::string proxied_text;

  std::shared_ptr<Semaphore> connection_slots;
  std::shared_ptr<Semaphore> file_slots;

  std::mutex hosts_mutex;
  std::unordered_map<std::string, std::shared_ptr<Semaphore>> host_slots;

  std::mutex destinations_mutex;
  std::map<std::filesystem::path, std::weak_ptr<Semaphore>> destination_locks;

  struct FolderCell {
    std::mutex mutex;
    bool done = false;
  };
  std::mutex folders_mutex;
  std::map<std::string, std::shared_ptr<FolderCell>> folders;
};

// The engine's worker threads: one is started whenever queued work outnumbers idle workers,
// and a worker ends after `idle_limit` without work (measured on the clock). Work on them must
// not call a blocking entry.
class Runtime {
 public:
  explicit Runtime(Clock::Duration idle_limit = std::chrono::seconds(10)) : idle_limit_(idle_limit) {}
  void spawn(std::function<void()> work);
  // Workers alive now.
  std::size_t threads() const;

 private:
  void worker();
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
  Clock::Duration idle_limit_;
};
Runtime& download_runtime();

// Internal forms that take the combined stop flags.
std::expected<Response, DownloadError> send_get(const DownloadEngine& engine, std::string_view url,
                                                std::optional<ByteRange> range, std::optional<std::string> validator,
                                                const Stop& stop);
bool retry_wait(const DownloadEngine& engine, std::uint32_t attempt, std::chrono::milliseconds retry_after,
                const Stop& stop);
// With `digest`, the SHA-1 of the file is computed from the bytes as they are written: it
// starts again whenever writing starts again at the file's first byte. `written` hears the
// file offset up to which this range's bytes are in the file, after each write.
std::expected<void, DownloadError> transfer_range(const DownloadEngine& engine, const DownloadRequest& request,
                                                  const std::filesystem::path& temporary,
                                                  std::optional<Segment> range, std::optional<std::string> validator,
                                                  const Stop& stop, std::optional<digest::Hasher>* digest = nullptr,
                                                  const std::function<void(std::uint64_t)>& written = {});
std::expected<void, DownloadError> download_task(const DownloadEngine& engine, const DownloadRequest& request,
                                                 const Stop& stop);

// The proxy text for a URL as the settings or the environment give it, before it is normalised:
// none without a scheme or for a host that goes around proxies.
std::optional<std::string> chosen_proxy(std::string_view url);

// A file-system error in the engine's form.
DownloadError io_error(const std::error_code& code);
DownloadError io_error(int errno_value);

// The progress record made last, while anything still reports into it.
std::shared_ptr<DownloadProgress> current_progress_record();

// A 64-bit number from the operating system's random source.
std::uint64_t os_random();

}  // namespace corvane::downloads
