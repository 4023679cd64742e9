#pragma once

// The one implementation of an interface that a higher layer installs at start-up, so a lower
// layer can call up without including it. Until one is installed (and in tests that install
// none) the fallback serves.

#include <memory>
#include <mutex>

namespace corvane {

template <class Interface>
class SideSlot {
 public:
  using Fallback = std::unique_ptr<Interface> (*)();

  explicit constexpr SideSlot(Fallback fallback) : fallback_(fallback) {}

  Interface& get() {
    std::lock_guard lock(mutex_);
    if (!implementation_) implementation_ = fallback_();
    return *implementation_;
  }

  void set(std::unique_ptr<Interface> implementation) {
    std::lock_guard lock(mutex_);
    implementation_ = std::move(implementation);
  }

 private:
  Fallback fallback_;
  std::mutex mutex_;
  std::unique_ptr<Interface> implementation_;
};

}  // namespace corvane
