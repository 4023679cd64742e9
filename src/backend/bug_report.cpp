#include "backend/bug_report.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fmt/format.h>
#include <fstream>
#include <set>
#include <thread>

#include "backend/data_location.hpp"
#include "backend/release_tags.hpp"
#include "backend/self_update.hpp"
#include "i18n/i18n.hpp"

namespace corvane::bug_report {
namespace fs = std::filesystem;

namespace {

std::string value_after_colon(const std::string& line) {
  auto colon = line.find(':');
  if (colon == std::string::npos) return {};
  auto value = line.substr(colon + 1);
  value.erase(0, value.find_first_not_of(" \t"));
  return value;
}

std::string os_release(std::string_view key) {
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(std::string(key) + "=")) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// The computer line: system, its version, the machine, the processor, its cores and threads,
// and the memory.
std::string computer_line() {
  struct utsname names {};
  ::uname(&names);
  std::string system = os_release("NAME");
  std::string version = os_release("VERSION_ID");
  if (system.empty()) system = names.sysname;
  if (version.empty()) version = names.release;
  std::string cpu;
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical;
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.starts_with("model name") && cpu.empty()) cpu = value_after_colon(line);
    if (line.starts_with("physical id")) physical = value_after_colon(line);
    if (line.starts_with("core id")) cores.emplace(physical, value_after_colon(line));
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::uint64_t kib = 0;
  std::ifstream memory("/proc/meminfo");
  for (std::string line; std::getline(memory, line);)
    if (line.starts_with("MemTotal:")) kib = std::strtoull(value_after_colon(line).c_str(), nullptr, 10);
  return fmt::format("{} {} on {}, {} ({} cores, {} threads, {} GB)", system, version, names.machine,
                     cpu.empty() ? "unknown processor" : cpu, cores.empty() ? threads : cores.size(), threads,
                     (kib + 512 * 1024) / (1024 * 1024));
}

std::optional<std::string> log_tail(const fs::path& log, std::size_t lines) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return std::nullopt;
  std::deque<std::string> tail;
  for (std::string line; std::getline(in, line);) {
    tail.push_back(std::move(line));
    if (tail.size() > lines) tail.pop_front();
  }
  std::string out;
  for (const auto& line : tail) out += line + "\n";
  return out;
}

Scrubber scrubber() {
  Scrubber scrub;
  std::error_code ec;
  for (fs::directory_iterator it(data_location::game_home() / "saves", ec), end; !ec && it != end; it.increment(ec))
    scrub.add(it->path().filename().string());
  return scrub;
}

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H.%M.%S", &local);
  return stamp;
}

}  // namespace

void Scrubber::add(std::string name) {
  if (name.size() < 2) return;  // a single letter would blank out half the text
  names_.push_back(std::move(name));
  // Longer names first, so a name holding a shorter one goes whole.
  std::stable_sort(names_.begin(), names_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string Scrubber::scrub(std::string text) const {
  for (const auto& name : names_)
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 9))
      text.replace(at, name.size(), "[removed]");
  return text;
}

std::expected<fs::path, std::string> write_report(std::string_view description, bool include_log) {
  const Scrubber scrub = scrubber();
  std::string trimmed(description);
  trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
  trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
  std::string text = fmt::format("{}\n\nCorvane launcher {}\n{}\n", scrub.scrub(trimmed), backend::launcher_version_label,
                                 computer_line());
  if (include_log)
    if (auto log = log_tail(data_location::game_home() / "logs" / "latest.log", 300))
      text += fmt::format("\n--- end of the game's log ---\n{}\n", scrub.scrub(*log));

  const fs::path folder = data_location::game_home() / "bug-reports";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  const std::string stamp = local_stamp();
  for (int n = 1; n < 1000; ++n) {
    const fs::path file =
        folder / (n == 1 ? fmt::format("bug-report-{}.txt", stamp) : fmt::format("bug-report-{}-{}.txt", stamp, n));
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(errno)));
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) break;
      done += static_cast<std::size_t>(put);
    }
    const int err = done < text.size() ? errno : (::fsync(fd) != 0 ? errno : 0);
    ::close(fd);
    if (err != 0) {
      ::unlink(file.c_str());
      return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(err)));
    }
    return file;
  }
  return std::unexpected(fmt::format("{}: {}", folder.string(), std::strerror(EEXIST)));
}

std::optional<std::string> update_suggestion(std::string_view current, const std::optional<std::string>& latest) {
  if (!latest) return std::nullopt;
  if (backend::compare_release_tags("launcher@" + *latest, "launcher@" + std::string(current)) !=
      std::strong_ordering::greater)
    return std::nullopt;
  return i18n::format("You're on launcher {version}; {latest} may already fix this. Update first?",
                      {{"version", std::string(current)}, {"latest", *latest}});
}

}  // namespace corvane::bug_report
