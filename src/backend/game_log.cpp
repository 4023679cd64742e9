#include "backend/game_log.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block = 64 * 1024;
// A crash report is a few KiB; anything far larger is no report.
constexpr std::uint64_t crash_report_limit = 64ull << 20;

std::string system_text(const fs::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

bool pread_all(int fd, char* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string> log_tail(const fs::path& path, std::uint64_t lines, std::uint64_t limit) {
  lines = std::max<std::uint64_t>(lines, 1);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(system_text(path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(system_text(path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{}: not a regular file", path.string()));

  // Walk back from the end, counting line feeds; a feed that ends the file ends the last
  // line rather than starting an empty one.
  std::uint64_t end = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t start = end;
  std::uint64_t feeds = 0;
  bool skip_final = true;
  std::string buffer(block, '\0');
  while (start > 0 && end - start < limit) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>({block, start, limit - (end - start)}));
    const std::uint64_t at = start - take;
    if (!pread_all(fd, buffer.data(), take, at)) return std::unexpected(system_text(path, errno ? errno : EIO));
    bool found = false;
    for (std::size_t i = take; i-- > 0;) {
      if (buffer[i] != '\n') {
        skip_final = false;
        continue;
      }
      if (skip_final) {
        skip_final = false;
        continue;
      }
      if (++feeds == lines) {
        start = at + i + 1;
        found = true;
        break;
      }
    }
    if (found) break;
    start = at;
  }

  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  if (!bytes.empty() && !pread_all(fd, bytes.data(), bytes.size(), start))
    return std::unexpected(system_text(path, errno ? errno : EIO));
  std::string out;
  out.reserve(bytes.size() + 1);
  std::string_view rest(bytes);
  while (!rest.empty()) {
    auto feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(text::lossy_utf8(line));
    out.push_back('\n');
  }
  if (out.empty()) out.push_back('\n');
  return out;
}

std::vector<fs::path> crash_reports(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > 5 && text::valid_utf8(name) && name.starts_with("crash-") && name.ends_with(".txt"))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<fs::path> newest_crash_report() {
  auto reports = crash_reports(data_location::game_home() / "crash-reports");
  if (reports.empty()) return std::nullopt;
  return reports.back();
}

std::optional<fs::path> crash_report_since(const fs::path& game_folder, fs::file_time_type moment) {
  auto reports = crash_reports(game_folder / "crash-reports");
  for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
    std::error_code ec;
    auto written = fs::last_write_time(*it, ec);
    if (!ec && written >= moment) return *it;
  }
  return std::nullopt;
}

std::expected<GameLogRead, std::string> read_game_log(std::uint64_t lines, bool crash) {
  if (crash) {
    const fs::path folder = data_location::game_home() / "crash-reports";
    auto report = newest_crash_report();
    if (!report) return std::unexpected(fmt::format("No crash report in {}.", folder.string()));
    auto text = files::read(*report, crash_report_limit);
    if (!text) return std::unexpected(text.error());
    if (!text::valid_utf8(*text))
      return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", report->string()));
    return GameLogRead{*report, std::move(*text)};
  }
  const fs::path log = data_location::game_home() / "logs" / "latest.log";
  auto tail = log_tail(log, lines);
  if (!tail) return std::unexpected(tail.error());
  return GameLogRead{log, std::move(*tail)};
}

}  // namespace corvane::backend
