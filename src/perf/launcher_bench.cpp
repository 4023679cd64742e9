#include "perf/launcher_bench.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "corvane/platform/folders.hpp"
#include "corvane/platform/process.hpp"
#include "corvane/version.hpp"

extern char** environ;

namespace corvane::perf {

namespace fs = std::filesystem;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

namespace {

constexpr auto frame_gap_limit = milliseconds(250);

double seconds_since(Clock::Instant then) { return duration<double>(clock().now() - then).count(); }

std::string system_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// A private folder for one benchmark's result files: made by mkdtemp (mode 0700), so nobody
// else can put a file or a link where the window writes and the runner reads.
class PrivateFolder {
 public:
  static std::expected<PrivateFolder, std::string> make() {
    std::string pattern = (platform::temp_folder() / "corvane-launcher-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::unexpected(fmt::format("{}: {}", pattern, system_error(errno)));
    return PrivateFolder(pattern);
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~PrivateFolder() {
    if (path_.empty()) return;
    ::unlink((path_ / "result.json").c_str());
    ::rmdir(path_.c_str());
  }
  fs::path result() const { return path_ / "result.json"; }

 private:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

std::expected<std::string, std::string> read_result(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error(errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > (64u << 20)) break;  // no result is this large
  }
  ::close(fd);
  return bytes;
}

std::vector<double> numbers_of(const nlohmann::json& value) {
  std::vector<double> out;
  if (!value.is_array()) return out;
  for (const auto& item : value)
    if (item.is_number()) out.push_back(item.get<double>());
  return out;
}

std::vector<float> floats_of(const std::vector<double>& values) { return {values.begin(), values.end()}; }

std::optional<pid_t> start_child(const fs::path& program, const fs::path& result) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CORVANE_LAUNCHER_BENCH=", 23) != 0) env.emplace_back(*e);
  env.push_back("CORVANE_LAUNCHER_BENCH=" + result.string());
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  // The command prints only the report's path: what the windows print goes nowhere.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return std::nullopt;
  }
  return pid;
}

}  // namespace

void FrameTimes::record_frame(Clock::Instant now) {
  if (!first_frame) first_frame = now;
  if (last_frame && now - *last_frame < frame_gap_limit)
    frame_ms.push_back(duration<double, std::milli>(now - *last_frame).count());
  last_frame = now;
}

std::optional<BenchState> bench_state_from_environment() {
  const char* output = std::getenv("CORVANE_LAUNCHER_BENCH");
  if (!output || !*output) return std::nullopt;
  BenchState state;
  state.output = output;
  return state;
}

SelfMeasures own_process_measures() {
  const auto pid = platform::current_process_id();
  return {[pid] { return bench::process_cpu_seconds(pid); }, [pid] { return bench::process_working_set(pid); }};
}

std::string bench_result_json(const BenchState& state, const FrameTimes& frames, const std::optional<double>& rss_mb,
                              const std::optional<double>& cpu_idle_pct) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const auto since_first = frames.first_frame ? clock().now() - *frames.first_frame : Clock::Duration{};
  const auto wall = clock().wall_now() - duration_cast<std::chrono::system_clock::duration>(since_first);
  out["first_frame_epoch_ms"] = duration_cast<milliseconds>(wall.time_since_epoch()).count();
  out["ui_ms"] = frames.frame_ms;
  const std::size_t count = frames.frame_ms.size();
  const std::size_t from = std::min(state.scroll_first, count), to = std::min(state.scroll_last, count);
  out["scroll_ms"] = std::vector<double>(frames.frame_ms.begin() + static_cast<std::ptrdiff_t>(from),
                                         frames.frame_ms.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
  out["rss_mb"] = rss_mb ? nlohmann::ordered_json(*rss_mb) : nlohmann::ordered_json(nullptr);
  out["cpu_idle_pct"] = cpu_idle_pct ? nlohmann::ordered_json(*cpu_idle_pct) : nlohmann::ordered_json(nullptr);
  return out.dump();
}

std::expected<void, std::string> write_bench_result(const fs::path& path, std::string_view text) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error(errno));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(system_error(error));
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) return std::unexpected(system_error(errno));
  return {};
}

BenchAction bench_step(BenchState& state, const FrameTimes& frames, const SelfMeasures& measures) {
  if (!frames.first_frame) return {};
  const auto now = clock().now();
  if (!state.started) state.started = now;
  if (now - *state.started < std::chrono::seconds(4)) return {BenchAction::Kind::show_page, ++state.step};
  if (state.phase == BenchState::Phase::waiting) {
    state.scroll_started = now;
    state.scroll_first = frames.frame_ms.size();
    state.phase = BenchState::Phase::scrolling;
    return {BenchAction::Kind::start_scroll, 0};
  }
  if (state.phase == BenchState::Phase::scrolling) {
    if (now - *state.scroll_started < std::chrono::seconds(3)) return {};
    state.phase = BenchState::Phase::closed;
    state.scroll_last = frames.frame_ms.size();
  }
  if (!state.idle_started) {
    state.idle_started = now;
    state.idle_cpu = (measures.cpu_seconds ? measures.cpu_seconds() : std::nullopt).value_or(0.0);
    return {};
  }
  if (now - *state.idle_started < std::chrono::seconds(3)) return {};
  std::optional<double> cpu_idle_pct;
  if (auto cpu = measures.cpu_seconds ? measures.cpu_seconds() : std::nullopt)
    cpu_idle_pct = (*cpu - state.idle_cpu) * 100.0 / seconds_since(*state.idle_started);
  std::optional<double> rss_mb;
  if (auto bytes = measures.resident_bytes ? measures.resident_bytes() : std::nullopt)
    rss_mb = static_cast<double>(*bytes) / 1048576.0;
  // A failed write leaves no file, which the runner reports.
  (void)write_bench_result(state.output, bench_result_json(state, frames, rss_mb, cpu_idle_pct));
  return {BenchAction::Kind::quit, 0};
}

std::optional<std::uint64_t> program_size() {
  auto program = platform::executable_path();
  if (!program) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(*program, ec);
  if (ec) return std::nullopt;
  return size;
}

bench::BenchApp launcher_subject() { return {"corvane-launcher", corvane::version}; }

std::expected<fs::path, std::string> run_launcher_benchmark(const BenchRunOptions& options) {
  auto report = bench::BenchReport::with_hardware(bench::BenchKind::launcher, launcher_subject(), bench::hardware());
  report.conditions.power = bench::current_power_source();
  report.conditions.load_avg_1m = bench::load_average();
  auto folder = PrivateFolder::make();
  if (!folder) return std::unexpected(folder.error());
  const fs::path result = folder->result();

  std::vector<double> starts, memory, processor;
  for (std::uint32_t run = 1; run <= std::max<std::uint32_t>(options.runs, 1); ++run) {
    ::unlink(result.c_str());
    const auto t0 = clock().wall_now();
    const auto started_at = clock().now();
    auto pid = start_child(options.program, result);
    if (!pid) return std::unexpected(fmt::format("{}: {}", options.program.string(), system_error(errno)));
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(*pid, &status, WNOHANG);
      if (done == *pid || (done < 0 && errno != EINTR)) break;
      if (clock().now() - started_at >= options.time_limit) {
        ::kill(*pid, SIGKILL);
        while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected("the launcher window drew nothing for 90 s: is the screen locked or asleep?");
      }
      clock().sleep_for(milliseconds(50));
    }
    auto bytes = read_result(result);
    if (!bytes) return std::unexpected("the launcher window quit without measuring");
    ::unlink(result.c_str());
    nlohmann::json value;
    try {
      value = nlohmann::json::parse(*bytes);
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
    if (!value.is_object()) value = nlohmann::json::object();
    double start_ms = 0;
    if (auto first = value.find("first_frame_epoch_ms"); first != value.end() && first->is_number()) {
      start_ms = first->get<double>() - static_cast<double>(duration_cast<milliseconds>(t0.time_since_epoch()).count());
      starts.push_back(start_ms);
    }
    if (auto rss = value.find("rss_mb"); rss != value.end() && rss->is_number()) memory.push_back(rss->get<double>());
    if (auto cpu = value.find("cpu_idle_pct"); cpu != value.end() && cpu->is_number())
      processor.push_back(cpu->get<double>());
    auto ui = numbers_of(value.value("ui_ms", nlohmann::json()));
    auto scroll = numbers_of(value.value("scroll_ms", nlohmann::json()));
    if (auto row = bench::collect_samples("pages", run, floats_of(ui))) report.frames.push_back(std::move(*row));
    if (auto row = bench::collect_samples("scroll", run, floats_of(scroll))) report.frames.push_back(std::move(*row));
    std::sort(scroll.begin(), scroll.end());
    const auto at = [&](double share) {
      if (scroll.empty()) return 0.0;
      return scroll[static_cast<std::size_t>(std::floor(static_cast<double>(scroll.size() - 1) * share))];
    };
    if (options.progress)
      options.progress(
          fmt::format("start {}: {:.0f} ms to the first frame; scrolling {} frames, median {:.1f} ms, p95 "
                      "{:.1f} ms",
                      run, start_ms, scroll.size(), at(0.5), at(0.95)));
  }
  if (!starts.empty()) bench::summarize(report, "launcher.cold_start_ms", {starts.front()});
  bench::summarize(report, "launcher.warm_start_ms",
                   std::vector<double>(starts.begin() + (starts.empty() ? 0 : 1), starts.end()));
  bench::summarize(report, "launcher.rss_mb", memory);
  bench::summarize(report, "launcher.cpu_idle_pct", processor);

  std::vector<double> fetches;
  for (int i = 0; i < 3; ++i) {
    const auto before = clock().now();
    if (options.fetch_release_list)
      if (auto fetched = options.fetch_release_list(); !fetched) return std::unexpected(fetched.error());
    fetches.push_back(duration<double, std::milli>(clock().now() - before).count());
  }
  bench::summarize(report, "launcher.release_list_ms", fetches);
  if (auto size = program_size()) bench::summarize(report, "launcher.binary_bytes", {static_cast<double>(*size)});
  return report.save(options.report_folder);
}

}  // namespace corvane::perf
