#include "corvane/platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace corvane::platform {

bool process_running(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::string read_proc_file(const std::filesystem::path& file) {
  // Plain reads: a stream's buffer throws when read() fails, and the files of a process that
  // is ending fail with "no such process".
  std::string out;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
}

std::vector<ProcessInfo> user_processes() {
  std::vector<ProcessInfo> out;
  const auto self = ::getpid();
  const auto uid = ::getuid();
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    ProcessInfo info;
    info.pid = std::stoull(id);
    if (info.pid == static_cast<std::uint64_t>(self)) continue;
    std::error_code link_ec;
    info.executable = std::filesystem::read_symlink(it->path() / "exe", link_ec);
    info.working_folder = std::filesystem::read_symlink(it->path() / "cwd", link_ec);
    std::string args = read_proc_file(it->path() / "cmdline");
    while (!args.empty() && args.back() == '\0') args.pop_back();
    for (char& c : args)
      if (c == '\0') c = ' ';
    info.command_line = std::move(args);
    std::string env = read_proc_file(it->path() / "environ");
    for (std::size_t start = 0; start < env.size();) {
      auto end = env.find('\0', start);
      if (end == std::string::npos) end = env.size();
      if (end > start) info.environment.push_back(env.substr(start, end - start));
      start = end + 1;
    }
    if (!info.executable.empty()) {
      info.name = info.executable.filename().string();
      // A replaced program shows as "name (deleted)".
      if (info.name.ends_with(" (deleted)")) info.name.resize(info.name.size() - 10);
    } else {
      info.name = read_proc_file(it->path() / "comm");
      while (!info.name.empty() && info.name.back() == '\n') info.name.pop_back();
    }
    if (info.name.empty() && info.command_line.empty()) continue;  // ended meanwhile, or a kernel thread
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace corvane::platform
