#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release >&2
exec ./build/release/src/corvane-launcher "$@"
