#!/usr/bin/env bash
# Reads the same NBT files (a 64 MiB long array, a tree of one million values, a small
# level.dat) with prismarine-nbt and with ours, and prints the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v node >/dev/null && command -v npm >/dev/null || {
  echo "compare-nbt.sh needs node and npm" >&2
  exit 1
}
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-bench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5

# Ours first: the benchmark also saves its inputs into the folder.
CORVANE_BENCH_NBT_DIR="$work" ./build/bench/bench/corvane-bench \
  --benchmark_filter='^BM_NbtRead(LongArray|Tree|Level)' --benchmark_repetitions=$runs \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/ours.json"

mkdir "$work/peer"
(cd "$work/peer" && npm init -y >/dev/null && npm install --no-audit --no-fund --loglevel=error prismarine-nbt >&2)

cat >"$work/peer/read.js" <<'JS'
const fs = require('fs');
const path = require('path');
const nbt = require('prismarine-nbt');
const [dir, runs] = [process.argv[2], Number(process.argv[3])];
const out = {};
for (const name of ['longarray', 'tree', 'level']) {
  const bytes = fs.readFileSync(path.join(dir, name + '.nbt'));
  const parse = () => nbt.parseUncompressed(bytes, 'big');
  parse();  // warm up
  // Small inputs are timed over many reads so the clock's resolution does not count.
  const inner = name === 'level' ? 2000 : 1;
  let total = 0n;
  for (let r = 0; r < runs; r++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < inner; i++) parse();
    total += process.hrtime.bigint() - start;
  }
  out[name] = Number(total) / 1e6 / runs / inner;  // ms per read
}
console.log(JSON.stringify(out));
JS
node --max-old-space-size=8192 "$work/peer/read.js" "$work" $runs >"$work/peer.json"

node - "$work/ours.json" "$work/peer.json" <<'JS'
const fs = require('fs');
const ours = JSON.parse(fs.readFileSync(process.argv[2]));
const peer = JSON.parse(fs.readFileSync(process.argv[3]));
const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 };
const mean = (bench) => {
  const b = ours.benchmarks.find((x) => x.run_name.startsWith(bench) && x.aggregate_name === 'mean');
  return b.real_time * scale[b.time_unit];
};
const rows = [['long array (64 MiB)', 'longarray', 'BM_NbtReadLongArray'],
              ['tree (1,000,000 values)', 'tree', 'BM_NbtReadTree'],
              ['level.dat', 'level', 'BM_NbtReadLevel']];
for (const [label, file, bench] of rows) {
  const o = mean(bench), p = peer[file];
  console.log(`${label.padEnd(26)} prismarine-nbt: ${p.toFixed(3).padStart(10)} ms   corvane: ${o.toFixed(3).padStart(9)} ms   ` +
              `ratio prismarine/corvane: ${(p / o).toFixed(1)} (above 1: ours is faster)`);
}
JS
