#!/usr/bin/env bash
# The storage command on a cache of 100,000 small files (10 x 10 x 10 folders, 100 files in
# each leaf): its count against `du -sb`, and its clear against `rm -rf` on an identical
# copy, in one run, each as a ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target corvane-launcher >&2
program=./build/bench/src/corvane-launcher

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVANE_LAUNCHER_HOME="$work/launcher" CORVANE_HOME="$work/game"
export CORVANE_LAUNCHER_LOCATION_FILE="$work/location.json" XDG_DATA_HOME="$work/data"
tree="$CORVANE_LAUNCHER_HOME/cache/github"
mkdir -p "$tree"
(
  cd "$tree"
  dirs=$(eval echo "{0..9}/{0..9}/{0..9}")
  # shellcheck disable=SC2086
  mkdir -p $dirs
  for d in $dirs; do printf "$d/f%s\n" $(seq 1 100); done |
    xargs -d '\n' -n 2000 sh -c 'for f; do printf small > "$f"; done' _
)
files=$(find "$tree" -type f | wc -l)
cp -a "$tree" "$work/peer"
sync

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Warm both the same way: one untimed listing of each tree.
du -sb "$work/peer" >/dev/null
"$program" storage >/dev/null 2>&1

start=$(date +%s%N); du -sb "$work/peer" >/dev/null; du_ms=$(ms "$start")
start=$(date +%s%N); "$program" storage >/dev/null 2>&1; scan_ms=$(ms "$start")

start=$(date +%s%N); rm -rf "$work/peer"; rm_ms=$(ms "$start")
start=$(date +%s%N); "$program" storage --clear other-caches >/dev/null 2>&1; clear_ms=$(ms "$start")
test ! -e "$tree" || { echo "the clear left the tree in place" >&2; exit 1; }

echo "files: $files (1,000 leaf folders, 3 levels)"
awk -v p="$du_ms" -v o="$scan_ms" 'BEGIN { printf "scan:  du -sb %d ms   corvane storage %d ms   ratio %.2f (goal at most 1.5)\n", p, o, o / (p < 1 ? 1 : p) }'
awk -v p="$rm_ms" -v o="$clear_ms" 'BEGIN { printf "clear: rm -rf %d ms   corvane storage --clear %d ms   ratio %.2f (goal at most 1.5)\n", p, o, o / (p < 1 ? 1 : p) }'
