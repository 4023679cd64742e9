#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "corvane/base/digest.hpp"

namespace {

// The file to hash comes from CORVANE_BENCH_FILE (bench/compare-hash.sh makes one).
void BM_Sha1File(benchmark::State& state) {
  const char* file = std::getenv("CORVANE_BENCH_FILE");
  if (!file) {
    state.SkipWithError("set CORVANE_BENCH_FILE to a file to hash");
    return;
  }
  auto size = std::filesystem::file_size(file);
  for (auto _ : state) {
    auto hex = corvane::digest::file_hex(corvane::digest::Algorithm::sha1, file);
    benchmark::DoNotOptimize(hex);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha1File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigestBytes(benchmark::State& state) {
  std::string data(static_cast<std::size_t>(state.range(0)), 'x');
  auto algorithm = static_cast<corvane::digest::Algorithm>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::digest::hex_of(algorithm, data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DigestBytes)->ArgsProduct({{4096, 1 << 20}, {0, 1, 2}});

}  // namespace
