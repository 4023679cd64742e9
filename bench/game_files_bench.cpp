// The files of one game version as the launcher downloads them ($CORVANE_BENCH_VERSION and
// $CORVANE_BENCH_VERSION_SHA1 name it, $CORVANE_BENCH_GAME_ROOT receives it; the Mojang
// origins come from their usual variables), and Java discovery on this machine.
// bench/compare-game-files.sh drives the first next to aria2c.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "java_runtimes/java_runtimes.hpp"
#include "mojang/mojang.hpp"

namespace {

void BM_GameFiles(benchmark::State& state) {
  const char* version = std::getenv("CORVANE_BENCH_VERSION");
  const char* sha1 = std::getenv("CORVANE_BENCH_VERSION_SHA1");
  const char* root = std::getenv("CORVANE_BENCH_GAME_ROOT");
  if (!version || !sha1 || !root) {
    state.SkipWithError("set CORVANE_BENCH_VERSION, CORVANE_BENCH_VERSION_SHA1 and CORVANE_BENCH_GAME_ROOT");
    return;
  }
  const auto pin = corvane::sources::pin_of_version(version, sha1);
  const corvane::mojang::EngineFetcher fetcher;
  for (auto _ : state) {
    auto done = corvane::mojang::download_game_files(pin, root, corvane::mojang::this_machine(),
                                                     corvane::downloads::never_cancelled(), fetcher, {});
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_GameFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Goal: under 50 ms.
void BM_JavaDiscovery(benchmark::State& state) {
  std::size_t found = 0;
  for (auto _ : state) found = corvane::java_runtimes::search_java_homes().size();
  state.counters["installs"] = static_cast<double>(found);
}
BENCHMARK(BM_JavaDiscovery)->Unit(benchmark::kMillisecond);

}  // namespace
