#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "guarded_remove/guarded_remove.hpp"
#include "run_leases/run_leases.hpp"

namespace {

namespace fs = std::filesystem;

// Removes the tree named by CORVANE_BENCH_TREE (inside CORVANE_LAUNCHER_HOME) with the
// storage clean-up's guarded removal, once: bench/compare-remove.sh makes the tree.
void BM_GuardedRemoveTree(benchmark::State& state) {
  const char* tree = std::getenv("CORVANE_BENCH_TREE");
  if (!tree || !std::getenv("CORVANE_LAUNCHER_HOME")) {
    state.SkipWithError("set CORVANE_BENCH_TREE and CORVANE_LAUNCHER_HOME (bench/compare-remove.sh does)");
    return;
  }
  for (auto _ : state) {
    auto removed = corvane::guarded_remove::cache_folder(tree, true, std::nullopt);
    if (!removed) state.SkipWithError(corvane::run_leases::to_string(removed.error()).c_str());
  }
}
BENCHMARK(BM_GuardedRemoveTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A game start from an instance whose mod folders hold 200 mod files.
void BM_LeaseGameFolders(benchmark::State& state) {
  char pattern[] = "/tmp/corvane-lease-bench-XXXXXX";
  fs::path root = ::mkdtemp(pattern);
  ::setenv("CORVANE_LAUNCHER_HOME", (root / "launcher").c_str(), 1);
  auto instance = root / "launcher" / "instances" / "a";
  for (const char* folder : {"corvane-mods", "corvane-native-mods", ".corvane-cache", "cache", "jars"}) {
    fs::create_directories(instance / folder);
  }
  for (int i = 0; i < 200; ++i) {
    std::ofstream(instance / (i % 2 ? "corvane-mods" : "corvane-native-mods") / ("mod-" + std::to_string(i) + ".cmod"))
        << "package";
  }
  fs::create_directories(root / "launcher" / "versions" / "v1");
  corvane::launch::Command command{.program = root / "launcher" / "versions" / "v1" / "corvane-client",
                                   .args = {"--resources", (instance / "cache").string()},
                                   .working_folder = instance,
                                   .env = {{"CORVANE_HOME", (root / "game").string()}}};
  for (auto _ : state) {
    auto leases = corvane::run_leases::lease_game_folders(command);
    if (!leases) state.SkipWithError(leases.error().detail.c_str());
    benchmark::DoNotOptimize(leases);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LeaseGameFolders)->Unit(benchmark::kMillisecond);

}  // namespace
