#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

// An unbounded queue from any number of senders to one receiver. Copies share the
// same queue. Once closed, sends are dropped and receives drain what is left.
template <class T>
class Channel {
 public:
  Channel() : state_(std::make_shared<State>()) {}

  // False when the channel is closed and the value was dropped.
  bool send(T value) const {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closed) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

  std::optional<T> try_recv() const {
    std::lock_guard lock(state_->mutex);
    return pop_locked();
  }

  // Waits for a value; empty once the channel is closed and drained.
  std::optional<T> recv() const {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->closed; });
    return pop_locked();
  }

  // Waits at most `timeout`; empty on time-out or when closed and drained.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->closed; });
    return pop_locked();
  }

  void close() const {
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    state_->ready.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool closed = false;
  };

  std::optional<T> pop_locked() const {
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  std::shared_ptr<State> state_;
};

}  // namespace corvane
