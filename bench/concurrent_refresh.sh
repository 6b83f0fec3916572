#!/usr/bin/env bash
# Concurrent refresh: PROCESSES plug-ins (default 32) start together against the local fake with an
# expired access token, ROUNDS times (default 10, one expiry each). Prints, per round and in total,
# the plug-ins that failed (goal 0) and the requests the token service received (goal 1 per round).
# Usage: bench/concurrent_refresh.sh [PROCESSES] [ROUNDS] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
processes=${1:-32}
rounds=${2:-10}
build=${3:-"$root/build"}
[ -x "$build/tests/e2e_tests" ] || bash "$root/scripts/build.sh" "$build"
WD_REFRESH_PROCESSES=$processes WD_REFRESH_ROUNDS=$rounds WD_BINARY="$build/wd-cli" WD_SOURCE_DIR="$root" \
  "$build/tests/e2e_tests" --gtest_filter='ConcurrentRefreshTest.PluginsMeetingOneExpiry*' |
  awk '/^\[ refresh \]/ {
         print; rounds++; failures += $(NF - 3) + 0; requests += $NF
         next
       }
       /^\[ +(PASSED|FAILED|OK) / {print; failing = 0; next}
       /: Failure$/ {failing = 1}
       failing {print}
       END {
         printf "total: %d rounds of '"$processes"' processes, failures %d (goal 0), token requests %d (goal %d)\n",
                rounds, failures, requests, rounds
       }'
exit "${PIPESTATUS[0]}"
