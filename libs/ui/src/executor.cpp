#include <corvane/ui/executor.hpp>

#include <algorithm>

namespace corvane::ui {

void ForegroundExecutor::post(std::function<void()> task) {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wakeup = wakeup_;
  }
  if (wakeup) wakeup();
}

ForegroundExecutor::TimerId ForegroundExecutor::timer(Clock::Duration after, std::function<void()> task) {
  std::function<void()> wakeup;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    timers_.emplace(clock().now() + after, std::make_pair(id, std::move(task)));
    wakeup = wakeup_;
  }
  if (wakeup) wakeup();
  return id;
}

void ForegroundExecutor::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->second.first == id) {
      timers_.erase(it);
      return;
    }
}

std::size_t ForegroundExecutor::run_until_idle() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (!tasks_.empty()) {
        next = std::move(tasks_.front());
        tasks_.pop_front();
      } else if (!timers_.empty() && timers_.begin()->first <= clock().now()) {
        next = std::move(timers_.begin()->second.second);
        timers_.erase(timers_.begin());
      }
    }
    if (!next) return ran;
    next();
    ++ran;
  }
}

std::optional<Clock::Instant> ForegroundExecutor::next_deadline() const {
  std::lock_guard lock(mutex_);
  if (!tasks_.empty()) return clock().now();
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

void ForegroundExecutor::set_wakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

BackgroundExecutor::BackgroundExecutor(unsigned threads) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
}

BackgroundExecutor::~BackgroundExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void BackgroundExecutor::spawn(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void BackgroundExecutor::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void BackgroundExecutor::run() {
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    work();
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    idle_.notify_all();
  }
}

BackgroundExecutor& background_executor() {
  static BackgroundExecutor pool;
  return pool;
}

}  // namespace corvane::ui
