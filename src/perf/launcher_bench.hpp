#pragma once

// The launcher's own benchmark. In the window (started with CORVANE_LAUNCHER_BENCH), a fixed
// script of page switches, a scroll window and an idle pause ends in a small result file;
// the `benchmark` command starts the program several times, collects those files and writes
// a benchmark report. Each benchmark keeps its result files in a private folder of its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/base/clock.hpp"
#include "perf/bench_report.hpp"

namespace corvane::perf {

// The window's frame record: one value per frame, the milliseconds since the one before,
// kept only when that gap is under 250 ms.
struct FrameTimes {
  std::optional<Clock::Instant> first_frame;
  std::optional<Clock::Instant> last_frame;
  std::vector<double> frame_ms;
  void record_frame(Clock::Instant now);
};

struct BenchState {
  enum class Phase { waiting, scrolling, closed };
  std::filesystem::path output;
  std::optional<Clock::Instant> started;
  std::uint64_t step = 0;
  std::optional<Clock::Instant> scroll_started;
  std::size_t scroll_first = 0;
  Phase phase = Phase::waiting;
  std::size_t scroll_last = 0;
  std::optional<Clock::Instant> idle_started;
  double idle_cpu = 0;
};
// Present when CORVANE_LAUNCHER_BENCH is set and not empty.
std::optional<BenchState> bench_state_from_environment();

struct BenchAction {
  enum class Kind { nothing, show_page, start_scroll, quit };
  Kind kind = Kind::nothing;
  std::uint64_t page = 0;  // show_page: the n-th navigation page, modulo their count
  bool operator==(const BenchAction&) const = default;
};

// What the process measures of itself (seams for tests).
struct SelfMeasures {
  std::function<std::optional<double>()> cpu_seconds;
  std::function<std::optional<std::uint64_t>()> resident_bytes;
};
SelfMeasures own_process_measures();

// One pump tick of the window's script; writes the result file before it answers quit.
BenchAction bench_step(BenchState& state, const FrameTimes& frames, const SelfMeasures& measures);

// The result file's text (compact JSON) at this moment.
std::string bench_result_json(const BenchState& state, const FrameTimes& frames, const std::optional<double>& rss_mb,
                              const std::optional<double>& cpu_idle_pct);
// Replaces the file: the old one is unlinked and a new one made exclusively, never through a
// link. The error is the system's.
std::expected<void, std::string> write_bench_result(const std::filesystem::path& path, std::string_view text);

struct BenchRunOptions {
  std::filesystem::path program;  // the launcher to start
  std::uint32_t runs = 1;
  std::function<std::expected<void, std::string>()> fetch_release_list;
  std::filesystem::path report_folder;  // <launcher root>/benchmarks
  Clock::Duration time_limit = std::chrono::seconds(90);
  std::function<void(std::string_view)> progress;  // one line each, to standard error
};
// Runs the benchmark; the first failure ends it with its text and stores nothing.
std::expected<std::filesystem::path, std::string> run_launcher_benchmark(const BenchRunOptions& options);

// The running program's file size; none when unknown.
std::optional<std::uint64_t> program_size();
// name "corvane-launcher", the launcher's version label.
bench::BenchApp launcher_subject();

}  // namespace corvane::perf
