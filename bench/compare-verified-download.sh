#!/usr/bin/env bash
# The verified download of a 1 GiB release archive from a local nginx: ours (hashing while it
# writes, one pass) against `curl -o` followed by `sha256sum`, in one run. Prints the time
# ratio (goal: at most 1.0).
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/lib/local-nginx.sh
bench_need_tools "nginx:nginx-light" "/usr/bin/time:time" "curl:curl"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
bench_build
bench_workspace

echo "Generating a 1 GiB archive..." >&2
size=$((1024 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/www/corvane-linux-x86_64.tar.gz"
sha=$(sha256sum "$work/www/corvane-linux-x86_64.tar.gz" | cut -d' ' -f1)
printf '%s  corvane-linux-x86_64.tar.gz\n' "$sha" >"$work/archive.sha256"
bench_start_nginx
url="$base/corvane-linux-x86_64.tar.gz"
mkdir -p "$work/dest"

# "seconds peak-KiB" of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1 || {
    echo "failed: $*" >&2
    cat "$work/run.log" "$work/time.txt" >&2
    return 1
  }
  if grep -q 'ERROR OCCURRED\|error_occurred' "$work/run.log"; then
    cat "$work/run.log" >&2
    return 1
  fi
  cat "$work/time.txt"
}

# A warm-up request, so neither side pays for nginx's first read of the file.
curl -sSf -o /dev/null "$url"

rm -f "$work/dest/"*
read -r curl_s curl_kb < <(measure bash -c "curl -sSf -o '$work/dest/corvane-linux-x86_64.tar.gz' '$url' &&
  cd '$work/dest' && sha256sum --quiet -c '$work/archive.sha256'")
rm -f "$work/dest/"*
read -r ours_s ours_kb < <(CORVANE_BENCH_URL="$url" CORVANE_BENCH_SIZE="$size" CORVANE_BENCH_SHA256="$sha" \
  CORVANE_BENCH_DEST="$work/dest/corvane-linux-x86_64.tar.gz" measure "$bench" --benchmark_filter='^BM_VerifiedDownload')

awk -v cs="$curl_s" -v ck="$curl_kb" -v os="$ours_s" -v ok="$ours_kb" 'BEGIN {
  printf "verified download of a 1 GiB archive over loopback\n"
  printf "  curl -o + sha256sum: %7.2f s  peak %7.1f MiB\n", cs, ck / 1024
  printf "  corvane:             %7.2f s  peak %7.1f MiB\n", os, ok / 1024
  printf "  ratio corvane/(curl + sha256sum): time %.2f (goal at most 1.0), peak memory %.2f\n", os / (cs > 0 ? cs : 0.01), ok / ck
}'
