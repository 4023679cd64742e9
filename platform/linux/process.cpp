#include "corvane/platform/process.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace corvane::platform {

bool process_running(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace corvane::platform
