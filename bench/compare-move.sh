#!/usr/bin/env bash
# Moving the data roots with --relocate-data against cp -a followed by sha256sum -c on the
# copy, for 2 GiB in large files and for 100,000 small files, one run each, as a throughput
# ratio (goal at least 0.8).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target corvane-launcher >&2
launcher=$(find build/release -name corvane-launcher -type f -perm -u+x | head -1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# run SLUG NAME FILL: FILL makes the game root's contents in the folder given to it.
run() {
  local name=$2 fill=$3 set="$work/$1"
  mkdir -p "$set/old/launcher" "$set/old/game" "$set/old/build" "$set/location"
  "$fill" "$set/old/game"
  printf '{"version": 1, "roots": {"launcher": "%s", "game": "%s", "build": "%s"}}' \
    "$set/old/launcher" "$set/old/game" "$set/old/build" >"$set/location/location.json"
  (cd "$set/old" && find . -type f -print0 | xargs -0 sha256sum >"$set/sums")
  sync

  local start peer_ms ours_ms
  start=$(now_ms)
  cp -a "$set/old" "$set/peer"
  (cd "$set/peer" && sha256sum --quiet -c "$set/sums")
  peer_ms=$(( $(now_ms) - start ))
  rm -rf "$set/peer"
  sync

  start=$(now_ms)
  env -u CORVANE_LAUNCHER_HOME -u CORVANE_HOME CORVANE_LAUNCHER_LOCATION_FILE="$set/location/location.json" \
    "$launcher" --relocate-data "$set/dest" >/dev/null 2>"$set/move.log" || { tail -3 "$set/move.log" >&2; exit 1; }
  ours_ms=$(( $(now_ms) - start ))
  (cd "$set/dest" && sha256sum --quiet -c "$set/sums") >/dev/null
  rm -rf "$set"

  awk -v n="$name" -v p="$peer_ms" -v o="$ours_ms" 'BEGIN {
    if (o < 1) o = 1
    printf "%s: cp -a + sha256sum -c: %d ms   corvane: %d ms   throughput ratio corvane/peer: %.2f (goal at least 0.8)\n", n, p, o, p / o }'
}

large() { for i in $(seq 1 8); do head -c $((256 << 20)) /dev/urandom >"$1/big$i.bin"; done; }
small() {
  python3 - "$1" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "mods", f"d{d:03}")
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, f"f{f:04}.txt"), "wb") as out:
            out.write(os.urandom(1024))
PY
}

run large "2 GiB in 8 files" large
run small "100,000 small files" small
