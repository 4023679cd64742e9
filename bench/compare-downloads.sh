#!/usr/bin/env bash
# The same downloads from a local nginx with curl, aria2c and our engine, in one run:
#   (a) one 1 GiB file: ours segmented against aria2c -x8 -s8 and against curl then sha1sum;
#   (b) 4,000 files of 4-64 KiB: ours against aria2c -j16 and against curl -Z --parallel-max 16
#       then sha1sum (we check every digest while downloading, so curl's run checks them too).
# Prints the time and peak-memory ratios (below 1 means we are faster or smaller).
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/lib/local-nginx.sh
bench_need_tools "nginx:nginx-light" "aria2c:aria2" "/usr/bin/time:time" "curl:curl"
bench_build
bench_workspace

echo "Generating the served tree..." >&2
mkdir -p "$work/www/big" "$work/www/small" "$work/logs"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/www/big/one.bin"
python3 - "$work/www/small" <<'PY'
import os, random, sys
folder = sys.argv[1]
random.seed(4000)
for i in range(4000):
    with open(os.path.join(folder, f"{i:04d}.bin"), "wb") as f:
        f.write(os.urandom(random.randint(4 * 1024, 64 * 1024)))
PY

bench_start_nginx

# Lists: aria2c's input file, and ours (url size sha1 path).
: >"$work/aria-small.txt"
: >"$work/ours-small.txt"
(cd "$work/www" && find small -type f | sort | xargs sha1sum) | while read -r sha path; do
  size=$(stat -c %s "$work/www/$path")
  printf '%s/%s\n  out=%s\n' "$base" "$path" "$path" >>"$work/aria-small.txt"
  printf '%s/%s %s %s %s\n' "$base" "$path" "$size" "$sha" "$path" >>"$work/ours-small.txt"
done
# curl's list and the digests its run checks afterwards.
: >"$work/curl-small.txt"
(cd "$work/www" && find small -type f | sort | xargs sha1sum) >"$work/small.sha1"
while read -r sha path; do
  printf 'url = "%s/%s"\noutput = "%s"\n' "$base" "$path" "$work/dest/$path" >>"$work/curl-small.txt"
done <"$work/small.sha1"
big_sha=$(sha1sum "$work/www/big/one.bin" | cut -d' ' -f1)
printf '%s  one.bin\n' "$big_sha" >"$work/big.sha1"
printf '%s/big/one.bin %s %s one.bin\n' "$base" $((1024 * 1024 * 1024)) "$big_sha" >"$work/ours-big.txt"

# "seconds peak-KiB" of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1 || {
    echo "failed: $*" >&2
    cat "$work/run.log" "$work/time.txt" >&2
    return 1
  }
  if grep -q 'error_occurred\|ERROR OCCURRED' "$work/run.log"; then
    cat "$work/run.log" >&2
    return 1
  fi
  cat "$work/time.txt"
}

aria_common=(--quiet=true --allow-overwrite=true --auto-file-renaming=false --console-log-level=error
  --summary-interval=0 --file-allocation=none --check-certificate=false)

echo "(a) one 1 GiB file..." >&2
rm -rf "$work/dest"
read -r aria_big_s aria_big_kb < <(measure aria2c "${aria_common[@]}" -x8 -s8 -d "$work/dest" -o one.bin "$base/big/one.bin")
rm -rf "$work/dest"
read -r ours_big_s ours_big_kb < <(CORVANE_BENCH_LIST="$work/ours-big.txt" CORVANE_BENCH_DEST="$work/dest" \
  measure "$bench" --benchmark_filter='^BM_DownloadList')

rm -rf "$work/dest"
mkdir -p "$work/dest"
read -r curl_big_s curl_big_kb < <(measure bash -c "curl -sSf -o '$work/dest/one.bin' '$base/big/one.bin' &&
  cd '$work/dest' && sha1sum --quiet -c '$work/big.sha1'")

echo "(b) 4,000 small files..." >&2
rm -rf "$work/dest"
read -r aria_small_s aria_small_kb < <(measure aria2c "${aria_common[@]}" -j16 -d "$work/dest" -i "$work/aria-small.txt")
rm -rf "$work/dest"
read -r ours_small_s ours_small_kb < <(CORVANE_BENCH_LIST="$work/ours-small.txt" CORVANE_BENCH_DEST="$work/dest" \
  measure "$bench" --benchmark_filter='^BM_DownloadList')

rm -rf "$work/dest"
read -r curl_small_s curl_small_kb < <(measure bash -c "curl -sSf -Z --parallel-max 16 --create-dirs -K '$work/curl-small.txt' &&
  cd '$work/dest' && sha1sum --quiet -c '$work/small.sha1'")

report() {
  awk -v name="$1" -v as="$2" -v ak="$3" -v cs="$4" -v ck="$5" -v os="$6" -v ok="$7" 'BEGIN {
    printf "%s\n", name
    printf "  aria2c:         %7.2f s  peak %7.1f MiB\n", as, ak / 1024
    printf "  curl + sha1sum: %7.2f s  peak %7.1f MiB\n", cs, ck / 1024
    printf "  corvane:        %7.2f s  peak %7.1f MiB\n", os, ok / 1024
    printf "  ratio corvane/aria2c:       time %.2f, peak memory %.2f (below 1 is better)\n", os / (as > 0 ? as : 0.01), ok / ak
    printf "  ratio corvane/curl+sha1sum: time %.2f, peak memory %.2f (below 1 is better)\n", os / (cs > 0 ? cs : 0.01), ok / ck
  }'
}
report "(a) one 1 GiB file, segmented vs aria2c -x8 -s8 and curl" "$aria_big_s" "$aria_big_kb" "$curl_big_s" "$curl_big_kb" \
  "$ours_big_s" "$ours_big_kb"
report "(b) 4,000 files of 4-64 KiB vs aria2c -j16 and curl -Z --parallel-max 16" "$aria_small_s" "$aria_small_kb" \
  "$curl_small_s" "$curl_small_kb" "$ours_small_s" "$ours_small_kb"
