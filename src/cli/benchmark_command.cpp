#include "cli/benchmark_command.hpp"

#include <algorithm>

#include "backend/data_location.hpp"
#include "cli/output.hpp"
#include "corvane/platform/folders.hpp"
#include "perf/launcher_bench.hpp"
#include "releases/release_list.hpp"

namespace corvane::cli {

CommandResult run_benchmark(const CliCommand::Benchmark& command, bool json) {
  auto program = platform::executable_path();
  if (!program) return CommandResult::fail("The running program's path is unknown.");
  perf::BenchRunOptions options;
  options.program = *program;
  options.runs = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(command.repeats, 1, 1000));
  options.fetch_release_list = []() -> std::expected<void, std::string> {
    auto list = releases::platform_releases(true);
    if (!list) return std::unexpected(list.error());
    return {};
  };
  options.report_folder = data_location::launcher_home() / "benchmarks";
  options.progress = [](std::string_view line) { print_error_line(line); };
  auto saved = perf::run_launcher_benchmark(options);
  if (!saved) return CommandResult::fail(saved.error());
  if (json) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["report"] = saved->string();
    print_json(std::move(out));
  } else {
    print_line(saved->string());
  }
  return CommandResult::success();
}

}  // namespace corvane::cli
