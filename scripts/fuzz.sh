#!/usr/bin/env bash
# A coverage-guided fuzzing session of one target of tests/fuzz/:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# The project's sources are compiled by g++ with AddressSanitizer, UndefinedBehaviorSanitizer
# and -fsanitize-coverage=trace-pc,trace-cmp; clang-14's libFuzzer drives them through the
# coverage shim in tests/fuzz/driver/. New inputs go to build/fuzz/corpus/TARGET, crashing
# ones to build/fuzz/crashes/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(cd tests/fuzz && ls -- *.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
}
[[ $# -ge 2 ]] || usage
target=$1
seconds=$2
shift 2
[[ -f tests/fuzz/$target.cpp ]] || { echo "no fuzz target '$target'" >&2; usage; }
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "SECONDS must be a whole number above 0" >&2; usage; }

bash scripts/install-deps.sh
# Only a session needs clang-14's libFuzzer; the normal test run replays without it.
need=()
for p in clang-14 libclang-rt-14-dev binutils; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || need+=("$p")
done
if [[ ${#need[@]} -gt 0 ]]; then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  echo "Installing: ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${need[@]}" >&2
fi

build=build/fuzz
mkdir -p "$build"
runtime=$(clang-14 -print-runtime-dir)/libclang_rt.fuzzer-x86_64.a
[[ -f $runtime ]] || { echo "libFuzzer is missing: $runtime" >&2; exit 1; }
# libFuzzer's own __sanitizer_cov_trace_pc only says that trace-pc is no longer supported;
# made weak, the shim's definition takes its place.
engine=$PWD/$build/libfuzzer-engine.a
if [[ ! -f $engine || $runtime -nt $engine ]]; then
  objcopy --weaken-symbol=__sanitizer_cov_trace_pc "$runtime" "$engine"
fi

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ \
  -DCORVANE_SANITIZE=ON \
  -DCORVANE_TEST_HOOKS=ON \
  -DCORVANE_BUILD_TESTS=ON \
  -DCORVANE_BUILD_BENCH=OFF \
  -DCORVANE_FUZZ_ENGINE="$engine" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j4

work=$build/corpus/$target
crashes=$build/crashes/$target
mkdir -p "$work" "$crashes"
log=$build/$target.log
started=$build/$target.started
touch "$started"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# g++ links UBSan apart from ASan, so libFuzzer hears of undefined behaviour only by the abort.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}

# New inputs are written to the first folder; the seeds are read from the second.
set +e
"$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$crashes/" "$@" "$work" "tests/fuzz/corpus/$target" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
[[ -n $runs ]] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
echo "fuzz $target: ${runs:-0} executions; new inputs in $work"
found=$(find "$crashes" -type f -newer "$started")
if [[ -n $found ]]; then
  echo "fuzz $target: a fault was found; its input:" >&2
  echo "$found" >&2
  echo "Keep it as a regression input: copy it to tests/fuzz/corpus/$target/ under a name that says what it is." >&2
elif [[ $status -ne 0 ]]; then
  echo "fuzz $target: the session failed (exit $status); see $log" >&2
fi
exit "$status"
