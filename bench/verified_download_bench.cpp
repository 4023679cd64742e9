// The verified download of one release archive, as `install` runs it: the file at
// $CORVANE_BENCH_URL ($CORVANE_BENCH_SIZE bytes, SHA-256 $CORVANE_BENCH_SHA256) streamed to
// $CORVANE_BENCH_DEST and hashed on the way. bench/compare-verified-download.sh drives it next
// to curl and sha256sum.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "releases/verified_download.hpp"

namespace {

void BM_VerifiedDownload(benchmark::State& state) {
  const char* url = std::getenv("CORVANE_BENCH_URL");
  const char* size = std::getenv("CORVANE_BENCH_SIZE");
  const char* sha = std::getenv("CORVANE_BENCH_SHA256");
  const char* dest = std::getenv("CORVANE_BENCH_DEST");
  if (!url || !size || !sha || !dest) {
    state.SkipWithError("set CORVANE_BENCH_URL, CORVANE_BENCH_SIZE, CORVANE_BENCH_SHA256 and CORVANE_BENCH_DEST");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(dest);
    state.ResumeTiming();
    auto done = corvane::releases::download_verified(url, std::stoull(size), "archive", sha, dest);
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_VerifiedDownload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
