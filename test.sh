#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test
jobs=$(nproc 2>/dev/null || echo 8)
ctest --preset test -j "$jobs"
