#include "corvane/base/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <fmt/format.h>

namespace corvane::detail {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* run_body(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Named from inside, so the name is in place before the body runs. Linux keeps 15 bytes.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

}  // namespace

std::expected<unsigned long, std::string> start_native_thread(const std::string& name, std::size_t stack_size,
                                                              std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  if (stack_size > 0) {
    if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
      pthread_attr_destroy(&attr);
      return std::unexpected(std::string(std::strerror(rc)));
    }
  }
  auto* heap_body = new Start{name, std::move(body)};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_body, heap_body);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_body;
    return std::unexpected(fmt::format("{}", std::strerror(rc)));
  }
  return static_cast<unsigned long>(thread);
}

void join_native_thread(unsigned long handle) { pthread_join(static_cast<pthread_t>(handle), nullptr); }

void detach_native_thread(unsigned long handle) { pthread_detach(static_cast<pthread_t>(handle)); }

}  // namespace corvane::detail
