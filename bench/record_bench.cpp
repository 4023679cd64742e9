#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "corvane/base/json_record.hpp"
#include "port_pack/port_pack.hpp"

namespace {

using corvane::port_pack::CoverageStatus;
using corvane::port_pack::Row;

// About 1 MiB of rows, written as the port pack writes them.
std::string coverage_text() {
  std::vector<Row> rows;
  for (std::size_t size = 0; size < (1u << 20);) {
    auto i = rows.size();
    Row row{fmt::format("mod-{}", i),
            fmt::format("Some Mod Number {}", i),
            i % 3 ? "content" : "library",
            i % 2 ? "data" : "deep",
            "MIT",
            "permissive",
            i % 4 ? CoverageStatus::ported : CoverageStatus::not_yet,
            fmt::format("needs {} hooks; waits on mod-{}, mod-{}", i % 7, i + 1, i + 2),
            "This mod comes over as it is.",
            i % 5,
            i % 2 == 0};
    size += corvane::json::RecordOf<Row>::get().dump(row).size();
    rows.push_back(std::move(row));
  }
  return corvane::json::pretty(corvane::json::encode(rows));
}

// Strict reading of a coverage file: CORVANE_BENCH_RECORD_FILE when set (bench/compare-records.sh
// writes one and reads it with a peer tool too), else the same text from memory.
void BM_RecordReadStrict(benchmark::State& state) {
  const char* file = std::getenv("CORVANE_BENCH_RECORD_FILE");
  const std::string text = file ? std::string() : coverage_text();
  std::size_t bytes = file ? std::filesystem::file_size(file) : text.size();
  for (auto _ : state) {
    auto rows = file ? corvane::json::read_file_strict<std::vector<Row>>(file, 64u << 20)
                     : corvane::port_pack::parse_coverage(text);
    if (!rows) {
      state.SkipWithError(rows.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RecordReadStrict)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
