#!/usr/bin/env bash
# Crash-safety campaign: kills the plug-in with SIGKILL at random moments, RUNS times per scenario
# (default 1000), while it rewrites the host file after a token refresh and while it downloads a
# document over an existing file, and runs pairs of plug-ins refreshing the same host file. Prints
# how many runs were killed, which state each file was left in and how many damaged files were found
# (any damage fails the run). Usage: bench/crash_safety.sh [RUNS] [SEED] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1000}
seed=${2:-$(date +%s)}
build=${3:-"$root/build"}
[ -x "$build/tests/e2e_tests" ] || bash "$root/scripts/build.sh" "$build"
WD_CRASH_RUNS=$runs WD_CRASH_SEED=$seed WD_BINARY="$build/wd-cli" WD_SOURCE_DIR="$root" \
  "$build/tests/e2e_tests" --gtest_filter='CrashSafety*' |
  awk '/^\[ +(crash|PASSED|FAILED|OK) /{print; failing = 0; next} /: Failure$/{failing = 1} failing{print}'
exit "${PIPESTATUS[0]}"
