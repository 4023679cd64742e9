// The download engine on a list of files, as the launcher runs it: every line of
// $CORVANE_BENCH_LIST is "url size sha1 relative-path"; the files land below
// $CORVANE_BENCH_DEST. bench/compare-downloads.sh drives it next to aria2c.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "downloads/downloads.hpp"

namespace {

std::vector<corvane::downloads::DownloadRequest> read_list(const char* list, const std::filesystem::path& dest) {
  std::vector<corvane::downloads::DownloadRequest> out;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    corvane::downloads::DownloadRequest r;
    std::uint64_t size = 0;
    std::string relative;
    if (!(fields >> r.url >> size >> r.sha1 >> relative)) continue;
    r.size = size;
    r.path = dest / relative;
    out.push_back(std::move(r));
  }
  return out;
}

void BM_DownloadList(benchmark::State& state) {
  const char* list = std::getenv("CORVANE_BENCH_LIST");
  const char* dest = std::getenv("CORVANE_BENCH_DEST");
  if (!list || !dest) {
    state.SkipWithError("set CORVANE_BENCH_LIST and CORVANE_BENCH_DEST");
    return;
  }
  auto requests = read_list(list, dest);
  auto engine = corvane::downloads::shared_client();
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dest);
    state.ResumeTiming();
    auto result = corvane::downloads::download_batch(*engine, requests, {});
    if (!result) state.SkipWithError(result.error().c_str());
  }
  state.counters["files"] = static_cast<double>(requests.size());
}
BENCHMARK(BM_DownloadList)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
