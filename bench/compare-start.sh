#!/usr/bin/env bash
# Start-up cost of a command: `corvane-launcher --version` against `curl --version`, in paired
# runs (one of each, alternating), printing both medians and the ratio. The goal is at most
# 1.2 with the window's Qt linked into its own module.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v curl >/dev/null || { echo "compare-start.sh needs curl" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build --preset bench --target corvane-launcher >&2

ours=./build/bench/src/corvane-launcher
runs=${RUNS:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVANE_LAUNCHER_HOME="$work/launcher" CORVANE_HOME="$work/game" XDG_DATA_HOME="$work/data"

# Warm the page cache for both.
for _ in 1 2 3; do curl --version >/dev/null; "$ours" --version >/dev/null; done

for _ in $(seq "$runs"); do
  a=$(date +%s%N); curl --version >/dev/null; b=$(date +%s%N)
  "$ours" --version >/dev/null; c=$(date +%s%N)
  echo "$((b - a)) $((c - b))" >>"$work/pairs"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peer=$(awk '{ print $1 }' "$work/pairs" | median)
mine=$(awk '{ print $2 }' "$work/pairs" | median)
awk -v p="$peer" -v o="$mine" -v n="$runs" 'BEGIN {
  printf "curl --version: %.2f ms   corvane-launcher --version: %.2f ms   (median of %d paired runs)\n", p / 1e6, o / 1e6, n
  printf "ratio corvane/curl: %.2f (goal at most 1.2)\n", o / p }'
