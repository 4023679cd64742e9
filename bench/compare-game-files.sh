#!/usr/bin/env bash
# The files of one game version (client jar, 100 libraries, logging file, asset index and
# 4,000 asset objects of 4-64 KiB) served by a local nginx, in one run:
#   aria2c -j16 -i list, then sha1sum -c of the same files, against our download of the
#   version (which checks every SHA-1 itself); then ours again with everything in place,
#   which must ask for no file and take under 0.5 s.
# Prints the time ratio (goal: 1.0 or below).
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/lib/local-nginx.sh
bench_need_tools "nginx:nginx-light" "aria2c:aria2" "/usr/bin/time:time"
bench_build
bench_workspace

echo "Generating the version..." >&2
# Writes the served tree, the aria2c input list and the sha1sum list (paths in game layout),
# and prints the version file's SHA-1.
version_sha1=$(python3 - "$work" "$base" <<'PY'
import hashlib, json, os, random, sys
work, base = sys.argv[1], sys.argv[2]
www = os.path.join(work, "www")
random.seed(14)
aria, sums = [], []
def put(served, data, game_path):
    path = os.path.join(www, served)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    sha = hashlib.sha1(data).hexdigest()
    aria.append(f"{base}/{served}\n  out={game_path}\n")
    sums.append(f"{sha}  {game_path}\n")
    return {"url": f"{base}/{served}", "sha1": sha, "size": len(data)}
vid = "1.21.4"
client = put("files/client.jar", os.urandom(24 * 1024 * 1024), f"versions/{vid}/{vid}.jar")
libraries = []
for i in range(100):
    path = f"com/example/lib{i}/1.0/lib{i}-1.0.jar"
    entry = put("libraries/" + path, os.urandom(random.randint(16 * 1024, 1024 * 1024)), "libraries/" + path)
    entry["path"] = path
    libraries.append({"name": f"com.example:lib{i}:1.0", "downloads": {"artifact": entry}})
logging = put("files/client-1.12.xml", b"<Configuration/>\n", "assets/log_configs/client-1.12.xml")
logging["id"] = "client-1.12.xml"
objects = {}
for i in range(4000):
    data = os.urandom(random.randint(4 * 1024, 64 * 1024))
    h = hashlib.sha1(data).hexdigest()
    put(f"resources/{h[:2]}/{h}", data, f"assets/objects/{h[:2]}/{h}")
    objects[f"minecraft/sounds/s{i}.ogg"] = {"hash": h, "size": len(data)}
index = put("files/indexes/17.json", json.dumps({"objects": objects}).encode(), "assets/indexes/17.json")
index["id"] = "17"
version = {"id": vid, "downloads": {"client": client}, "libraries": libraries,
           "logging": {"client": {"file": logging}}, "assetIndex": index}
body = json.dumps(version).encode()
sha = hashlib.sha1(body).hexdigest()
put(f"v1/packages/{sha}/{vid}.json", body, f"versions/{vid}/{vid}.json")
open(os.path.join(work, "aria.txt"), "w").writelines(aria)
open(os.path.join(work, "sums.txt"), "w").writelines(sums)
print(sha)
PY
)

bench_start_nginx "$work/logs/access.log"

seconds() { python3 -c 'import time; print(time.monotonic())'; }
requests() { wc -l <"$work/logs/access.log"; }

echo "aria2c -j16, then sha1sum -c..." >&2
start=$(seconds)
aria2c --quiet=true --allow-overwrite=true --auto-file-renaming=false --console-log-level=error \
  --summary-interval=0 --file-allocation=none -j16 -d "$work/aria" -i "$work/aria.txt"
(cd "$work/aria" && sha1sum -c --quiet "$work/sums.txt")
aria_s=$(python3 -c "import time; print(time.monotonic() - $start)")

run_ours() {
  CORVANE_MOJANG_META_URL="$base" CORVANE_MOJANG_RESOURCES_URL="$base/resources" \
    CORVANE_BENCH_VERSION=1.21.4 CORVANE_BENCH_VERSION_SHA1="$version_sha1" CORVANE_BENCH_GAME_ROOT="$work/ours" \
    CORVANE_LAUNCHER_HOME="$work/home" CORVANE_HOME="$work/home" \
    "$bench" --benchmark_filter='^BM_GameFiles' --benchmark_format=json >"$work/ours.json" 2>"$work/ours.log" || {
    cat "$work/ours.log" >&2
    return 1
  }
  if grep -q '"error_occurred": true' "$work/ours.json"; then
    grep '"error_message"' "$work/ours.json" >&2
    return 1
  fi
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["real_time"] / 1000)' "$work/ours.json"
}

echo "ours..." >&2
ours_s=$(run_ours)
(cd "$work/ours" && sha1sum -c --quiet "$work/sums.txt")

echo "ours again, everything in place..." >&2
before=$(requests)
again_s=$(run_ours)
after=$(requests)

awk -v as="$aria_s" -v os="$ours_s" -v gs="$again_s" -v n=$((after - before)) 'BEGIN {
  printf "the files of one version (4,000 asset objects, 100 libraries)\n"
  printf "  aria2c -j16 + sha1sum -c: %7.2f s\n  corvane:                  %7.2f s\n", as, os
  printf "  ratio corvane/aria2c: %.2f (goal 1.0 or below)\n", os / (as > 0 ? as : 0.01)
  printf "  second run with everything in place: %.3f s (goal under 0.5 s), %d file requests (goal 0)\n", gs, n
}'
