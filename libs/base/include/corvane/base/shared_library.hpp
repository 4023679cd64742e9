#pragma once

// A system library loaded on its first use instead of at start. Every linked library costs each
// start of the program its loading, relocation and constructors; the few that only one command
// needs (the keychain, the Markdown, XML and tar readers) are opened when that command runs.

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace corvane {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname) : soname_(soname) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens the library once (thread-safe) and keeps it open for the rest of the process: its
  // threads and registrations may outlive any call. Null with `error()` set when it is missing.
  void* handle() {
    std::call_once(once_, [this] {
      handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
      if (!handle_) {
        std::lock_guard lock(error_mutex_);
        const char* why = dlerror();
        error_ = why ? why : std::string(soname_) + " could not be loaded";
      }
    });
    return handle_;
  }

  // The symbol as `F` (a function pointer, or a pointer to a variable), null when the library or
  // the symbol is missing; `error()` then says which.
  template <typename F>
  F symbol(const char* name) {
    static_assert(std::is_pointer_v<F>);
    void* h = handle();
    if (!h) return nullptr;
    void* found = dlsym(h, name);
    if (!found) {
      std::lock_guard lock(error_mutex_);
      if (error_.empty()) error_ = std::string(soname_) + " lacks " + name;
    }
    return reinterpret_cast<F>(found);
  }

  std::string error() {
    std::lock_guard lock(error_mutex_);
    return error_;
  }

 private:
  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::mutex error_mutex_;
  std::string error_;
};

}  // namespace corvane
