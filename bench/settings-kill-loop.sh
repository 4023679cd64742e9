#!/usr/bin/env bash
# The full check of settings saves killed at random moments: 1,000 kills of the real
# program (the regular test run kills fewer). Prints the test's verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset test >/dev/null
cmake --build --preset test -j4 --target cli_tests corvane-launcher >&2
CORVANE_TEST_KILL_RUNS="${1:-1000}" ./build/test/cli_tests \
  --gtest_filter='SettingsCommands.KilledSavesLeaveAWholeFileAndAtMostOneTemporaryFile'
