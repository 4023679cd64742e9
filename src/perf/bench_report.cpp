#include "perf/bench_report.hpp"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::bench {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr double t_table[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                              2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                              2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
constexpr double bucket_edges[] = {0,     1,  2,  3,     4.17, 5,  6,     7,   8.33, 10,  12,  14,
                                   16.67, 20, 25, 33.33, 40,   50, 66.67, 100, 150,  250, 500, 1000};

ordered_json number(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }
ordered_json optional_number(const std::optional<double>& value) {
  return value ? number(*value) : ordered_json(nullptr);
}

std::string kind_text(BenchKind kind) { return kind == BenchKind::game ? "game" : "launcher"; }

}  // namespace

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

std::string timestamp(Clock::WallTime now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (seconds < 0) seconds = 0;
  const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

BenchHardware hardware() {
  BenchHardware out;
  out.os = "linux";
  out.arch = "x86_64";
  if (struct utsname name{}; ::uname(&name) == 0) {
    out.arch = name.machine;
    out.os_version = std::string(name.release);
  }
  if (auto threads = std::thread::hardware_concurrency()) out.cpu_threads = threads;
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0)
    out.ram_mb = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / (1024 * 1024);
  return out;
}

BenchReport BenchReport::with_hardware(BenchKind kind, BenchApp app, BenchHardware hardware) {
  BenchReport report;
  report.kind = kind;
  report.created = timestamp(clock().wall_now());
  report.app = std::move(app);
  report.hardware = std::move(hardware);
  return report;
}

void summarize(BenchReport& report, const std::string& name, const std::vector<double>& values) {
  if (values.empty()) return;
  const auto n = values.size();
  MetricSummary summary;
  summary.n = n;
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  if (n >= 2) {
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double s = std::sqrt(squares / static_cast<double>(n - 1));
    const double t = n <= 31 ? t_table[n - 2] : 1.96;
    summary.stdev = round3(s);
    summary.ci95 = round3(t * s / std::sqrt(static_cast<double>(n)));
  }
  double low = NAN, high = NAN;
  for (double v : values) {
    if (std::isnan(v)) continue;
    if (std::isnan(low) || v < low) low = v;
    if (std::isnan(high) || v > high) high = v;
  }
  summary.mean = round3(mean);
  summary.min = round3(low);
  summary.max = round3(high);
  report.metrics[name] = summary;
}

std::optional<PhaseFrames> collect_samples(std::string phase, std::uint32_t repeat,
                                           const std::vector<float>& frame_ms) {
  if (frame_ms.empty()) return std::nullopt;
  std::vector<double> sorted(frame_ms.begin(), frame_ms.end());
  std::sort(sorted.begin(), sorted.end());
  const auto n = sorted.size();
  double total = 0;
  for (double v : sorted) total += v;
  PhaseFrames row;
  row.phase = std::move(phase);
  row.repeat = repeat;
  row.frames = n;
  row.seconds = round3(total / 1000.0);
  row.avg_fps = round3(1000.0 * static_cast<double>(n) / total);
  const auto low = [&](double share) {
    const auto k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(share * static_cast<double>(n))));
    double slowest = 0;
    for (std::size_t i = n - k; i < n; ++i) slowest += sorted[i];
    return round3(1000.0 * static_cast<double>(k) / slowest);
  };
  row.low_1pct_fps = low(0.01);
  row.low_01pct_fps = low(0.001);
  const auto rank = [&](double p) {
    auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
    i = std::clamp<std::size_t>(i, 1, n);
    return round3(sorted[i - 1]);
  };
  row.p50_ms = rank(0.5);
  row.p95_ms = rank(0.95);
  row.p99_ms = rank(0.99);
  row.p999_ms = rank(0.999);
  row.max_ms = round3(sorted.back());
  row.histogram.assign(std::size(bucket_edges), 0);
  for (double v : sorted) {
    std::size_t bucket = 0;
    for (std::size_t b = 0; b < std::size(bucket_edges); ++b)
      if (bucket_edges[b] <= v) bucket = b;
    ++row.histogram[bucket];
  }
  return row;
}

std::string BenchReport::to_json() const {
  ordered_json out = ordered_json::object();
  out["format"] = "corvane-benchmark-report";
  out["version"] = 1;
  out["kind"] = kind_text(kind);
  out["created"] = created;
  out["app"] = {{"name", app.name}, {"version", app.version}};
  ordered_json hw = ordered_json::object();
  hw["os"] = hardware.os;
  if (hardware.os_version) hw["os_version"] = *hardware.os_version;
  hw["arch"] = hardware.arch;
  if (hardware.cpu_threads) hw["cpu_threads"] = *hardware.cpu_threads;
  if (hardware.ram_mb) hw["ram_mb"] = *hardware.ram_mb;
  out["hardware"] = std::move(hw);
  ordered_json c = ordered_json::object();
  if (conditions.scenario) c["scenario"] = *conditions.scenario;
  if (conditions.repeats) c["repeats"] = *conditions.repeats;
  if (conditions.power) c["power"] = *conditions.power;
  if (conditions.load_avg_1m) c["load_avg_1m"] = number(*conditions.load_avg_1m);
  out["conditions"] = std::move(c);
  ordered_json metrics_json = ordered_json::object();
  for (const auto& [name, m] : metrics)
    metrics_json[name] = {{"n", m.n},
                          {"mean", number(m.mean)},
                          {"stdev", optional_number(m.stdev)},
                          {"min", number(m.min)},
                          {"max", number(m.max)},
                          {"ci95", optional_number(m.ci95)}};
  out["metrics"] = std::move(metrics_json);
  ordered_json rows = ordered_json::array();
  for (const auto& f : frames)
    rows.push_back({{"phase", f.phase},
                    {"repeat", f.repeat},
                    {"frames", f.frames},
                    {"seconds", number(f.seconds)},
                    {"avg_fps", number(f.avg_fps)},
                    {"low_1pct_fps", number(f.low_1pct_fps)},
                    {"low_01pct_fps", number(f.low_01pct_fps)},
                    {"p50_ms", number(f.p50_ms)},
                    {"p95_ms", number(f.p95_ms)},
                    {"p99_ms", number(f.p99_ms)},
                    {"p999_ms", number(f.p999_ms)},
                    {"max_ms", number(f.max_ms)},
                    {"histogram", f.histogram}});
  out["frames"] = std::move(rows);
  return out.dump(2);
}

std::expected<fs::path, std::string> BenchReport::save(const fs::path& folder) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  std::string digits;
  for (char c : created)
    if (c >= '0' && c <= '9') digits += c;
  std::string scenario = conditions.scenario.value_or("run");
  if (conditions.scenario)
    for (char& c : scenario)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) c = '_';
  const fs::path file = folder / fmt::format("{}-{}-{}.json", kind_text(kind), digits, scenario);
  if (auto written = files::write_atomic(file, to_json() + "\n"); !written) return std::unexpected(written.error());
  return file;
}

std::optional<std::string> current_power_source() {
  // A mains supply that is online powers the machine; a battery alone otherwise.
  std::error_code ec;
  bool battery = false;
  for (fs::directory_iterator it("/sys/class/power_supply", ec), end; !ec && it != end; it.increment(ec)) {
    auto type = files::read(it->path() / "type", 64);
    if (!type) continue;
    const std::string_view kind = text::trim(*type);
    if (kind == "Mains") {
      auto online = files::read(it->path() / "online", 16);
      if (online && text::trim(*online) == "1") return "ac";
    } else if (kind == "Battery") {
      battery = true;
    }
  }
  if (battery) return "battery";
  return std::nullopt;
}

std::optional<double> load_average() {
  double loads[1];
  if (::getloadavg(loads, 1) != 1) return std::nullopt;
  return loads[0];
}

std::optional<std::uint64_t> process_working_set(std::uint64_t pid) {
  auto statm = files::read(fmt::format("/proc/{}/statm", pid), 4096);
  if (!statm) return std::nullopt;
  auto fields = text::split(text::trim(*statm), ' ');
  if (fields.size() < 2) return std::nullopt;
  auto pages = text::parse_u64(fields[1]);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  if (!pages || page <= 0) return std::nullopt;
  return *pages * static_cast<std::uint64_t>(page);
}

std::optional<double> process_cpu_seconds(std::uint64_t pid) {
  auto stat = files::read(fmt::format("/proc/{}/stat", pid), 8192);
  if (!stat) return std::nullopt;
  // The command name may hold spaces and parentheses: fields count from the last ")".
  const auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  auto fields = text::split(std::string_view(*stat).substr(close + 2), ' ');
  // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
  if (fields.size() < 13) return std::nullopt;
  auto user = text::parse_u64(fields[11]), system = text::parse_u64(fields[12]);
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!user || !system || ticks <= 0) return std::nullopt;
  return static_cast<double>(*user + *system) / static_cast<double>(ticks);
}

}  // namespace corvane::bench
