#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "corvane/base/assert.hpp"

namespace corvane {

namespace detail {
// Starts `body` on a new thread with the given name (cut to 15 bytes) and stack size.
std::expected<unsigned long, std::string> start_native_thread(const std::string& name, std::size_t stack_size,
                                                              std::function<void()> body);
void join_native_thread(unsigned long handle);
void detach_native_thread(unsigned long handle);
}  // namespace detail

// A started thread; join() waits for it and gives its result. Dropping an unjoined
// handle detaches the thread.
template <class R>
class JoinHandle {
 public:
  JoinHandle(JoinHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, std::nullopt)), result_(std::move(other.result_)) {}
  JoinHandle& operator=(JoinHandle&&) = delete;
  JoinHandle(const JoinHandle&) = delete;
  ~JoinHandle() {
    if (handle_) detail::detach_native_thread(*handle_);
  }

  R join() {
    CORVANE_ASSERT(handle_.has_value(), "thread joined twice");
    detail::join_native_thread(*handle_);
    handle_.reset();
    if constexpr (!std::is_void_v<R>) return std::move(*result_->value);
  }

 private:
  template <class F>
  friend auto spawn_thread(const std::string& name, std::size_t stack_size, F&& fn)
      -> std::expected<JoinHandle<std::invoke_result_t<F>>, std::string>;

  struct Slot {
    std::optional<std::conditional_t<std::is_void_v<R>, int, R>> value;
  };

  JoinHandle(unsigned long handle, std::shared_ptr<Slot> result) : handle_(handle), result_(std::move(result)) {}

  std::optional<unsigned long> handle_;
  std::shared_ptr<Slot> result_;
};

// Starts a named thread with its own stack size (for work that recurses deeply or
// needs a name in the debugger and the process list).
template <class F>
auto spawn_thread(const std::string& name, std::size_t stack_size, F&& fn)
    -> std::expected<JoinHandle<std::invoke_result_t<F>>, std::string> {
  using R = std::invoke_result_t<F>;
  auto slot = std::make_shared<typename JoinHandle<R>::Slot>();
  auto body = [slot, fn = std::forward<F>(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      slot->value = 0;
    } else {
      slot->value.emplace(fn());
    }
  };
  auto handle = detail::start_native_thread(name, stack_size, std::move(body));
  if (!handle) return std::unexpected(handle.error());
  return JoinHandle<R>(*handle, std::move(slot));
}

}  // namespace corvane
