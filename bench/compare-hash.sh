#!/usr/bin/env bash
# SHA-1 of the same 256 MiB file: sha1sum against our digest helpers, as a ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-bench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/input.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
sha1sum "$file" >/dev/null  # warm the page cache

runs=5
start=$(date +%s%N)
for _ in $(seq $runs); do sha1sum "$file" >/dev/null; done
peer_ms=$(( ($(date +%s%N) - start) / 1000000 / runs ))

ours_ms=$(CORVANE_BENCH_FILE="$file" ./build/bench/bench/corvane-bench \
  --benchmark_filter='^BM_Sha1File/' --benchmark_repetitions=$runs --benchmark_report_aggregates_only=true \
  --benchmark_format=json | grep -A14 '"BM_Sha1File/real_time_mean"' | sed -n 's/.*"real_time": \([0-9.eE+-]*\).*/\1/p' | head -1)

awk -v p="$peer_ms" -v o="$ours_ms" 'BEGIN { printf "sha1sum: %d ms   corvane: %.0f ms   (256 MiB)\n", p, o }'
awk -v p="$peer_ms" -v o="$ours_ms" 'BEGIN { printf "ratio corvane/sha1sum: %.2f (below 1 is faster)\n", o / p }'
