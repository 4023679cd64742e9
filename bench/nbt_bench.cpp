#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "corvane/core/nbt.hpp"

namespace {
using namespace corvane::nbt;

// The callers' node and depth limits; bytes raised so that a 64 MiB array fits with its header.
constexpr NbtLimits bench_limits{256ull << 20, standard_limits.nodes, standard_limits.depth};

Units u(std::string_view text) { return to_units(text); }

NbtRoot long_array_root() {
  LongArray values(8u << 20);  // 64 MiB
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i * 0x9E3779B97F4A7C15ull);
  return NbtRoot{u("longs"), std::move(values)};
}

// A root Compound holding a List of 99,999 Compounds of 9 values: 999,992 nodes.
NbtRoot tree_root() {
  List entities;
  entities.reserve(99'999);
  for (int i = 0; i < 99'999; ++i) {
    Compound e;
    e.insert_or_assign(u("id"), std::int32_t{i});
    e.insert_or_assign(u("name"), u(fmt::format("minecraft:entity_{}", i % 500)));
    e.insert_or_assign(u("x"), i * 0.5);
    e.insert_or_assign(u("y"), 64.0 + i % 7);
    e.insert_or_assign(u("z"), -i * 0.25);
    e.insert_or_assign(u("alive"), std::int8_t{1});
    e.insert_or_assign(u("age"), std::int64_t{i} * 20);
    e.insert_or_assign(u("yaw"), static_cast<float>(i % 360));
    e.insert_or_assign(u("health"), 20.0f);
    entities.emplace_back(std::move(e));
  }
  Compound root;
  root.insert_or_assign(u("entities"), std::move(entities));
  return NbtRoot{{}, std::move(root)};
}

// The shape of a world's level.dat: about 150 values.
NbtRoot level_root() {
  Compound data;
  auto put = [&data](std::string_view name, NbtValue v) { data.insert_or_assign(u(name), std::move(v)); };
  put("DataVersion", std::int32_t{3465});
  put("version", std::int32_t{19133});
  put("LevelName", u("New World"));
  put("GameType", std::int32_t{0});
  put("Difficulty", std::int8_t{2});
  put("hardcore", std::int8_t{0});
  put("allowCommands", std::int8_t{1});
  put("initialized", std::int8_t{1});
  put("LastPlayed", std::int64_t{1765987654321});
  put("Time", std::int64_t{1234567});
  put("DayTime", std::int64_t{6000});
  put("SpawnX", std::int32_t{128});
  put("SpawnY", std::int32_t{64});
  put("SpawnZ", std::int32_t{-32});
  put("SpawnAngle", 0.0f);
  for (const char* b : {"BorderCenterX", "BorderCenterZ", "BorderSafeZone", "BorderWarningBlocks", "BorderWarningTime"})
    put(b, 5.0);
  put("BorderSize", 5.9999968E7);
  put("WanderingTraderId", IntArray{1, 2, 3, 4});
  put("ServerBrands", List{u("vanilla")});
  Compound version;
  version.insert_or_assign(u("Id"), std::int32_t{3465});
  version.insert_or_assign(u("Name"), u("1.20.1"));
  version.insert_or_assign(u("Series"), u("main"));
  put("Version", std::move(version));
  Compound rules;
  for (int i = 0; i < 50; ++i) rules.insert_or_assign(u(fmt::format("gameRule{}", i)), u(i % 2 ? "true" : "false"));
  put("GameRules", std::move(rules));
  Compound dimensions;
  for (const char* d : {"minecraft:overworld", "minecraft:the_nether", "minecraft:the_end"}) {
    Compound source;
    source.insert_or_assign(u("type"), u("minecraft:multi_noise"));
    source.insert_or_assign(u("preset"), u(d));
    Compound generator;
    generator.insert_or_assign(u("type"), u("minecraft:noise"));
    generator.insert_or_assign(u("settings"), u(d));
    generator.insert_or_assign(u("biome_source"), std::move(source));
    Compound dimension;
    dimension.insert_or_assign(u("type"), u(d));
    dimension.insert_or_assign(u("generator"), std::move(generator));
    dimensions.insert_or_assign(u(d), std::move(dimension));
  }
  Compound worldgen;
  worldgen.insert_or_assign(u("seed"), std::int64_t{-4172144997902289642});
  worldgen.insert_or_assign(u("generate_features"), std::int8_t{1});
  worldgen.insert_or_assign(u("dimensions"), std::move(dimensions));
  put("WorldGenSettings", std::move(worldgen));
  Compound player;
  player.insert_or_assign(u("Pos"), List{128.5, 64.0, -31.5});
  player.insert_or_assign(u("Rotation"), List{90.0f, -12.5f});
  player.insert_or_assign(u("Health"), 20.0f);
  List inventory;
  for (int i = 0; i < 36; ++i) {
    Compound item;
    item.insert_or_assign(u("Slot"), static_cast<std::int8_t>(i));
    item.insert_or_assign(u("id"), u("minecraft:cobblestone"));
    item.insert_or_assign(u("Count"), std::int8_t{64});
    inventory.emplace_back(std::move(item));
  }
  player.insert_or_assign(u("Inventory"), std::move(inventory));
  put("Player", std::move(player));
  Compound root;
  root.insert_or_assign(u("Data"), std::move(data));
  return NbtRoot{{}, std::move(root)};
}

struct Input {
  NbtRoot root;
  std::string bytes;
};

// With CORVANE_BENCH_NBT_DIR set, each input is also saved there (bench/compare-nbt.sh
// reads the same files with a peer library).
const Input& input(const char* name, NbtRoot (*make)()) {
  struct Slot {
    Input in;
  };
  static std::map<std::string, std::unique_ptr<Slot>> made;
  auto& slot = made[name];
  if (!slot) {
    slot = std::make_unique<Slot>();
    slot->in.root = make();
    slot->in.bytes = write_root(slot->in.root, bench_limits).value();
    if (const char* dir = std::getenv("CORVANE_BENCH_NBT_DIR")) {
      std::ofstream(std::filesystem::path(dir) / fmt::format("{}.nbt", name), std::ios::binary) << slot->in.bytes;
    }
  }
  return slot->in;
}

const Input& long_array() { return input("longarray", long_array_root); }
const Input& tree() { return input("tree", tree_root); }
const Input& level() { return input("level", level_root); }

void read_bench(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    auto read = read_root(in.bytes, bench_limits);
    if (!read) state.SkipWithError(to_string(read.error()).c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes.size()));
}

void write_bench(benchmark::State& state, const Input& in) {
  for (auto _ : state) {
    auto bytes = write_root(in.root, bench_limits);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes.size()));
}

void BM_NbtReadLongArray(benchmark::State& state) { read_bench(state, long_array()); }
void BM_NbtWriteLongArray(benchmark::State& state) { write_bench(state, long_array()); }
void BM_NbtReadTree(benchmark::State& state) { read_bench(state, tree()); }
void BM_NbtWriteTree(benchmark::State& state) { write_bench(state, tree()); }
void BM_NbtReadLevel(benchmark::State& state) { read_bench(state, level()); }
void BM_NbtWriteLevel(benchmark::State& state) { write_bench(state, level()); }

// The floor for the long array: copy the payload with a byte swap into a fresh buffer.
void BM_MemcpyByteSwapLongArray(benchmark::State& state) {
  const auto& in = long_array();
  const std::size_t count = (in.bytes.size() - 11) / 8;
  const char* payload = in.bytes.data() + in.bytes.size() - count * 8;
  for (auto _ : state) {
    std::unique_ptr<std::int64_t[]> out(new std::int64_t[count]);
    std::memcpy(out.get(), payload, count * 8);
    for (std::size_t i = 0; i < count; ++i) out[i] = std::byteswap(out[i]);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 8));
}

// The same into a buffer whose pages are already mapped: the cost of the copy alone.
void BM_MemcpyByteSwapLongArrayWarm(benchmark::State& state) {
  const auto& in = long_array();
  const std::size_t count = (in.bytes.size() - 11) / 8;
  const char* payload = in.bytes.data() + in.bytes.size() - count * 8;
  std::vector<std::int64_t> out(count);
  for (auto _ : state) {
    std::memcpy(out.data(), payload, count * 8);
    for (std::size_t i = 0; i < count; ++i) out[i] = std::byteswap(out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 8));
}

BENCHMARK(BM_NbtReadLongArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyByteSwapLongArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyByteSwapLongArrayWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NbtWriteLongArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NbtReadTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NbtWriteTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NbtReadLevel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NbtWriteLevel)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
