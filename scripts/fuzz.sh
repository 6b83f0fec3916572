#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a while on a copy of its seed corpus; prints executions and crashes per target.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET | --runs EXECUTIONS] [TARGET...]
#   (default 30 seconds, every target; --runs gives each target a number of executions instead,
#   as a long campaign does)
# Exits non-zero when any target crashed, leaked, ran out of memory or timed out; the input that did
# it is kept in build-fuzz/artifacts/. Environment: WD_FUZZ_BUILD (build directory), WD_FUZZ_JOBS
# (build jobs, default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET | --runs EXECUTIONS] [TARGET...]" >&2
  exit 2
}
limit=(-max_total_time=30)
if [ "${1:-}" = "--runs" ]; then
  [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage
  limit=(-runs="$2")
  shift 2
elif [ $# -gt 0 ]; then
  [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage
  limit=(-max_total_time="$1")
  shift
fi
build=${WD_FUZZ_BUILD:-"$root/build-fuzz"}
jobs=${WD_FUZZ_JOBS:-$(nproc)}

# The project's own packages, then clang and its runtimes (libFuzzer lives in libclang-rt-14-dev).
bash "$root/scripts/setup.sh" clang-14 libclang-rt-14-dev

all_targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  all_targets+=("$name")
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [ -f "$root/fuzz/${t}_fuzz.cpp" ] || { echo "unknown fuzz target: $t (known: ${all_targets[*]})" >&2; exit 2; }
done

start=$(date +%s)
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake --no-warn-unused-cli -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DWD_FUZZ=ON -DWD_TESTS=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "${t}_fuzz"); done
cmake --build "$build" -j "$jobs" "${build_targets[@]}" >"$build/fuzz-build.log" 2>&1 || {
  tail -50 "$build/fuzz-build.log"
  echo "fuzz build failed (full log: $build/fuzz-build.log)" >&2
  exit 1
}
echo "Built ${#targets[@]} fuzz target(s) in $(( $(date +%s) - start ))s"

artifacts="$build/artifacts"
work="$build/fuzz-runs"
mkdir -p "$artifacts" "$work"
failed=0
rows=()
for t in "${targets[@]}"; do
  # The run grows a copy: the checked-in seeds stay as they are.
  corpus="$work/$t"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$t" ]; then cp -r "$root/fuzz/corpus/$t"/. "$corpus"/; fi
  args=("${limit[@]}" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10
        -artifact_prefix="$artifacts/$t-" -close_fd_mask=1)
  [ -f "$root/fuzz/$t.dict" ] && args+=(-dict="$root/fuzz/$t.dict")
  log="$work/$t.log"
  status=0
  "$build/fuzz/${t}_fuzz" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=0
  if [ "$status" -ne 0 ]; then
    crashes=1
    failed=1
    echo "--- $t failed (exit $status); end of its log ($log):"
    grep -E "ERROR|runtime error|SUMMARY|fuzz property|Test unit written|deadly signal|out-of-memory|timeout" "$log" |
      head -20 || true
  fi
  rows+=("$(printf '%-12s %14s %8s' "$t" "${executions:-?}" "$crashes")")
done

printf '%-12s %14s %8s\n' target executions crashes
printf '%s\n' "${rows[@]}"
echo "Total time $(( $(date +%s) - start ))s"
if [ "$failed" -ne 0 ]; then
  echo "Crash inputs are in $artifacts; reproduce one with: $build/fuzz/<target>_fuzz <file>" >&2
  exit 1
fi
