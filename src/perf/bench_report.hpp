#pragma once

// The benchmark report: which program ran, on what machine, under which conditions, the
// statistics of each measured series and the frame rows, written as one JSON file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/base/clock.hpp"

namespace corvane::bench {

enum class BenchKind { game, launcher };

struct BenchApp {
  std::string name;
  std::string version;
};

// What this launcher probes of the machine; the rest of the record stays absent.
struct BenchHardware {
  std::string os;
  std::optional<std::string> os_version;
  std::string arch;
  std::optional<std::uint64_t> cpu_threads;
  std::optional<std::uint64_t> ram_mb;
};
BenchHardware hardware();

struct BenchConditions {
  std::optional<std::string> scenario;
  std::optional<std::uint32_t> repeats;
  std::optional<std::string> power;
  std::optional<double> load_avg_1m;
};

struct MetricSummary {
  std::uint64_t n = 0;
  double mean = 0;
  std::optional<double> stdev;
  double min = 0;
  double max = 0;
  std::optional<double> ci95;
};

struct PhaseFrames {
  std::string phase;
  std::uint32_t repeat = 0;
  std::uint64_t frames = 0;
  double seconds = 0, avg_fps = 0, low_1pct_fps = 0, low_01pct_fps = 0;
  double p50_ms = 0, p95_ms = 0, p99_ms = 0, p999_ms = 0, max_ms = 0;
  std::vector<std::uint64_t> histogram;  // 24 buckets
};

struct BenchReport {
  BenchKind kind = BenchKind::launcher;
  std::string created;
  BenchApp app;
  BenchHardware hardware;
  BenchConditions conditions;
  std::map<std::string, MetricSummary> metrics;  // byte order of the names
  std::vector<PhaseFrames> frames;

  static BenchReport with_hardware(BenchKind kind, BenchApp app, BenchHardware hardware);
  std::string to_json() const;
  // "<kind>-<14 digits of created>-<scenario or run>.json" in `folder` (created).
  std::expected<std::filesystem::path, std::string> save(const std::filesystem::path& folder) const;
};

// round(x × 1000) / 1000, halves away from zero.
double round3(double x);
// Replaces the series `name`; an empty list adds nothing.
void summarize(BenchReport& report, const std::string& name, const std::vector<double>& values);
// The row of one phase and repeat; none for no frames.
std::optional<PhaseFrames> collect_samples(std::string phase, std::uint32_t repeat, const std::vector<float>& frame_ms);
// "1970-01-01T00:00:00Z" form, UTC, whole seconds.
std::string timestamp(Clock::WallTime now);

// Facts of the machine at the moment; none when unknown.
std::optional<std::string> current_power_source();
std::optional<double> load_average();
// Resident bytes and processor seconds of a process by id (/proc); none when unknown.
std::optional<std::uint64_t> process_working_set(std::uint64_t pid);
std::optional<double> process_cpu_seconds(std::uint64_t pid);

}  // namespace corvane::bench
