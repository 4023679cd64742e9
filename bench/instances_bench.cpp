#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "instances/store.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The instance list of a full home, warm: 500 instance folders with their records, 50 ported
// packs and 20 shared packs.
void BM_LoadAllInstances(benchmark::State& state) {
  char pattern[] = "/tmp/corvane-instances-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  ::setenv("CORVANE_LAUNCHER_HOME", (root / "launcher").c_str(), 1);
  ::setenv("CORVANE_HOME", (root / "game").c_str(), 1);
  ::setenv("CORVANE_LAUNCHER_LOCATION_FILE", (root / "location.json").c_str(), 1);
  std::string records;
  auto record = [&](const std::string& key, int i) {
    if (!records.empty()) records += ",\n";
    records += fmt::format(
        R"("{}": {{"name": "Instance {}", "group": "Group {}", "played_secs": {}, "last_played": 1700000000,)"
        R"( "icon": {{"texture": "grass_block"}}, "launch": {{"wrapper": "nice", "env": {{"A": "1"}}}},)"
        R"( "java": {{"minecraft": "1.21.4", "memory_mb": 4096, "loader": {{"kind": "fabric", "version": "0.16.10"}}}}}})",
        key, i, i % 7, i * 60);
  };
  for (int i = 0; i < 500; ++i) {
    auto name = fmt::format("instance-{:03}", i);
    fs::create_directories(root / "game" / "instances" / name);
    record(name, i);
  }
  for (int i = 0; i < 50; ++i) {
    auto id = fmt::format("port-{:02}", i);
    write(root / "game" / "ports" / id / "pack.json",
          fmt::format(R"({{"name": "Port {}", "format": "mrpack", "minecraft": "1.21.1", "loader": "", )"
                      R"("loader_version": "", "files": [], "overrides": {{}}}})",
                      i));
    record("port:" + id, i);
  }
  for (int i = 0; i < 20; ++i) {
    auto id = fmt::format("pack-{:02}", i);
    write(root / "game" / "corvane-packs" / id / "pack.json",
          fmt::format(R"({{"id": "{}", "name": "Pack {}", "version": "1", "sha256": "", "mods": []}})", id, i));
    record("pack:" + id, i);
  }
  write(root / "launcher" / "instances.json", "{\"instances\": {" + records + "}}");

  for (auto _ : state) {
    auto list = corvane::instances::load_all();
    if (list.size() != 571) state.SkipWithError("the list is not complete");
    benchmark::DoNotOptimize(list);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LoadAllInstances)->Unit(benchmark::kMillisecond);

}  // namespace
