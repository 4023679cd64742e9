#!/usr/bin/env bash
# Strict reading of the same 1 MiB record file (port coverage rows): Python's json.load
# against ours, as a ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v python3 >/dev/null || {
  echo "compare-records.sh needs python3" >&2
  exit 1
}
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-bench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/coverage.json"
python3 - "$file" <<'PY'
import json, sys
rows, size = [], 0
while size < 1 << 20:
    i = len(rows)
    row = {"key": f"mod-{i}", "name": f"Some Mod Number {i}", "class": "content" if i % 3 else "library",
           "tier": "data" if i % 2 else "deep", "license": "MIT", "license_kind": "permissive",
           "status": "ported" if i % 4 else "not-yet", "reason": f"needs {i % 7} hooks; waits on mod-{i + 1}, mod-{i + 2}",
           "plain": "This mod comes over as it is.", "waiting": i % 5, "old_layout": i % 2 == 0}
    size += len(json.dumps(row, indent=2))
    rows.append(row)
with open(sys.argv[1], "w") as out:
    json.dump(rows, out, indent=2)
PY

runs=5
peer_ms=$(python3 - "$file" $runs <<'PY'
import json, sys, time
path, runs = sys.argv[1], int(sys.argv[2])
json.load(open(path))  # warm up
start = time.perf_counter()
for _ in range(runs):
    with open(path) as f:
        json.load(f)
print((time.perf_counter() - start) * 1000 / runs)
PY
)

ours_ms=$(CORVANE_BENCH_RECORD_FILE="$file" ./build/bench/bench/corvane-bench \
  --benchmark_filter='^BM_RecordReadStrict' --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true \
  --benchmark_format=json | grep -A14 '"BM_RecordReadStrict/real_time_mean"' | sed -n 's/.*"real_time": \([0-9.eE+-]*\).*/\1/p' | head -1)

awk -v p="$peer_ms" -v o="$ours_ms" -v s="$(stat -c %s "$file")" \
  'BEGIN { printf "python3 json.load: %.2f ms   corvane strict: %.2f ms   (%d bytes)\n", p, o, s }'
awk -v p="$peer_ms" -v o="$ours_ms" 'BEGIN { printf "ratio python/corvane: %.2f (above 1: ours is faster)\n", p / o }'
