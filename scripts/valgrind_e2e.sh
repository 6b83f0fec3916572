#!/usr/bin/env bash
# On demand: runs the end-to-end suite with every plug-in process under valgrind's memcheck and
# reports invalid accesses, uses of uninitialised values and leaks. The plug-in's own standard
# streams stay as the tests expect them; valgrind writes to one log per process.
# Usage: scripts/valgrind_e2e.sh [BUILD_DIR] [GTEST_FILTER]
# The kill campaign (CrashSafety*) is left out: random kill moments mean little at valgrind's speed.
# The fault tests' memory bound counts memcheck's own memory too, so it is raised to 1 GiB here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
mkdir -p "$build" && build=$(cd "$build" && pwd)  # the tests run the plug-in from other directories
filter=${2:-"-CrashSafety*"}
command -v valgrind >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y valgrind >/dev/null; }
bash "$root/scripts/build.sh" "$build" >/dev/null
cmake --build "$build" --target e2e_tests wd-cli -j "$(nproc)" >/dev/null

logs=$(mktemp -d)
wrapper="$logs/wd-cli"
cat > "$wrapper" <<WRAP
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --suppressions="$root/scripts/valgrind-re2.supp" --leak-check=full --show-leak-kinds=definite,indirect \
  --errors-for-leak-kinds=definite,indirect --track-origins=yes \
  --log-file="$logs/memcheck.%p.log" "$build/wd-cli" "\$@"
WRAP
chmod +x "$wrapper"

status=0
WD_BINARY="$wrapper" WD_PEAK_BOUND_KIB=$((1024 * 1024)) WD_SOURCE_DIR="$root" "$build/tests/e2e_tests" --gtest_filter="$filter" \
  > "$logs/e2e.log" 2>&1 || status=$?
processes=$(find "$logs" -name 'memcheck.*.log' | wc -l)
reports=$(find "$logs" -name 'memcheck.*.log' -size +0 | wc -l)
grep -E '^\[  (PASSED|FAILED) ' "$logs/e2e.log" || true
echo "plug-in processes run under memcheck: $processes; with a memcheck report: $reports"
if [ "$reports" -gt 0 ]; then
  find "$logs" -name 'memcheck.*.log' -size +0 -exec cat {} + | head -200
  echo "memcheck logs kept in $logs"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "end-to-end failures under valgrind (slow runs can miss time limits); log: $logs/e2e.log"
  grep -E '^\[  FAILED  \]' "$logs/e2e.log" || true
  exit "$status"
fi
rm -rf "$logs"
