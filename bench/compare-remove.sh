#!/usr/bin/env bash
# Clearing a cache folder of 50,000 small files in a 10-level tree: our guarded removal
# against rm -rf on an identical copy, one run each, as a ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target corvane-bench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/launcher"
tree="$home/build/cache"
mkdir -p "$tree"

# Two sub-folders per level, ten levels deep (2,047 folders), 25 files in each folder.
(
  cd "$tree"
  dirs=$(eval echo "{a,b}/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}/{a,b}")
  # shellcheck disable=SC2086
  mkdir -p $dirs
  find . -type d -print0 | while IFS= read -r -d '' d; do
    printf "$d/f%s\n" $(seq 1 25)
  done | xargs -d '\n' -n 1000 sh -c 'for f; do printf small > "$f"; done' _
)
files=$(find "$tree" -type f | wc -l)
cp -a "$tree" "$work/peer"
sync

start=$(date +%s%N)
rm -rf "$work/peer"
peer_ms=$(( ($(date +%s%N) - start) / 1000000 ))

ours_ms=$(CORVANE_LAUNCHER_HOME="$home" CORVANE_BENCH_TREE="$tree" ./build/bench/bench/corvane-bench \
  --benchmark_filter='^BM_GuardedRemoveTree' --benchmark_format=json |
  sed -n 's/.*"real_time": \([0-9.eE+-]*\).*/\1/p' | head -1)
test ! -e "$tree" || { echo "the guarded removal left the tree in place" >&2; exit 1; }

awk -v p="$peer_ms" -v o="$ours_ms" -v n="$files" 'BEGIN { printf "rm -rf: %d ms   corvane: %.0f ms   (%d files, 10 levels)\n", p, o, n }'
awk -v p="$peer_ms" -v o="$ours_ms" 'BEGIN { if (p < 1) p = 1; printf "ratio corvane/rm: %.2f (goal at most 1.5)\n", o / p }'
