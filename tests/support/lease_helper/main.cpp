// A second launcher process for the tests: CORVANE_TEST_HELPER names one lease operation;
// it reports on standard output and, for "hold", keeps its locks until it is killed.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "guarded_remove/guarded_remove.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::run_leases {
namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int run_helper(const std::string& mode) {
  const char* root_env = std::getenv("HELPER_ROOT");
  const char* folder_env = std::getenv("HELPER_FOLDER");
  std::string root = root_env ? root_env : "";
  std::string folder = folder_env ? folder_env : "";
  if (mode == "hold" || mode == "exclusive") {
    auto lease_root = open_root(root);
    if (!lease_root) return say(to_string(lease_root.error())), 1;
    auto fd = platform::open_folder(folder);
    if (!fd) return say("no folder"), 1;
    auto lease = lock_lease(*lease_root, fd->get(), mode == "exclusive");
    if (!lease) return say(to_string(lease.error())), 1;
    say("ready");
    for (;;) ::pause();
  }
  if (mode == "remove-tree") {
    auto removed = platform::remove_tree(folder);
    say(removed ? "removed" : removed.error());
    return removed ? 0 : 1;
  }
  if (mode == "lock-file") {
    // As a running cargo holds its ".cargo-lock".
    int fd = ::open(folder.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return say("no lock"), 1;
    say("ready");
    for (;;) ::pause();
  }
  if (mode == "cache-remove") {
    say("started");
    // Both racers wait on the go-ahead FIFO: its open returns once the test holds the writing
    // end, and the read only when the test closes it, after both said "ready", so they run
    // together (an open alone would let a racer that came late wait for a writer forever).
    const char* go = std::getenv("HELPER_GO");
    int fd = go ? ::open(go, O_RDONLY | O_CLOEXEC) : -1;
    say("ready");
    if (fd >= 0) {
      char byte;
      while (::read(fd, &byte, 1) > 0) {
      }
      ::close(fd);
    }
    auto removed = guarded_remove::cache_folder(folder, false, std::nullopt);
    say(removed ? "removed" : to_string(removed.error()));
    return 0;
  }
  return 2;
}

}  // namespace corvane::run_leases

int main() {
  const char* mode = std::getenv("CORVANE_TEST_HELPER");
  return corvane::run_leases::run_helper(mode ? mode : "");
}
