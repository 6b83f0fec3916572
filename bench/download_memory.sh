#!/usr/bin/env bash
# Memory benchmark of a large download: the peak resident set of `wd-cli loa` fetching a 200 MB LOA
# from the local fake service, against the peak of a plain `wd-cli gateways` (same process set-up,
# libcurl loaded, one small exchange) and of `wd-cli help` (no HTTP). The LOA command streams the
# document to disk, so its peak should stay within 32 MB of the `gateways` baseline. The downloaded
# file is checked byte for byte.
#
# Usage: bench/download_memory.sh [BUILD_DIR]      LOA size: WD_BENCH_LOA_BYTES (default 209715200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
bytes=${WD_BENCH_LOA_BYTES:-209715200}
runs=3
budget_kb=$((32 * 1024))
bin="$build/wd-cli"
fake="$build/tests/fake-wendrel"
[ -x "$bin" ] && [ -x "$fake" ] || bash "$root/scripts/build.sh" "$build"

install_missing() {  # install_missing COMMAND PACKAGE
  command -v "$1" >/dev/null && return 0
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "$2" >/dev/null
}
[ -x /usr/bin/time ] || install_missing /usr/bin/time time
install_missing python3 python3

work=$(mktemp -d "${TMPDIR:-/tmp}/wd-bench-loa.XXXXXX")
fake_pid=''
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The document: a PDF header, then pseudo-random bytes (no run of zeros that a file system could
# make sparse, and every byte value, so that no text handling goes unnoticed).
{ printf '%%PDF-1.4\n'; head -c "$((bytes - 9))" /dev/urandom; } >"$work/loa.pdf"

mkdir -p "$work/config" "$work/out"
"$fake" --port-file "$work/port" --config-dir "$work/config" --loa-file "$work/loa.pdf" </dev/null >"$work/fake.log" 2>&1 &
fake_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/port" ] && break
  kill -0 "$fake_pid" 2>/dev/null || { cat "$work/fake.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/port" ] || { echo "the fake service wrote no port" >&2; exit 1; }
port=$(tr -dc '0-9' <"$work/port")
export NORVCLOUD_CONFIG_HOME="$work/config" NORVCLOUD_CLI=norvcloud NORVCLOUD_COLOR=false
export NORVCLOUD_WD_API_ENDPOINT="http://127.0.0.1:$port" IAM_ENDPOINT="http://127.0.0.1:$port"
unset NORVCLOUD_TRACE HALVANE_TRACE

# The demonstration gateway whose LOA is ready.
gw=$("$bin" gateways --output json | python3 -c '
import json, sys
print(next(g["id"] for g in json.load(sys.stdin) if g["operational_status"] == "loa_created"))')

# peak_kb LABEL COMMAND...: run the command `runs` times under /usr/bin/time and print the median
# maximum resident set size in kilobytes; the command must succeed every time.
peak_kb() {
  local label=$1 i peaks=()
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/$label.out" 2>"$work/$label.err" || {
      echo "$label failed:" >&2; cat "$work/$label.out" "$work/$label.err" >&2; exit 1; }
    peaks+=("$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")")
  done
  printf '%s\n' "${peaks[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

help_kb=$(peak_kb help "$bin" help)
list_kb=$(peak_kb gateways "$bin" gateways)
start=$(date +%s.%N)
loa_kb=$(peak_kb loa "$bin" loa "$gw" --file "$work/out")
elapsed=$(echo "$start $(date +%s.%N) $runs" | awk '{printf "%.2f", ($2 - $1) / $3}')

got=$(stat -c %s "$work/out/loa_cfa.pdf")
[ "$got" -eq "$bytes" ] || { echo "downloaded $got bytes, expected $bytes" >&2; exit 1; }
cmp "$work/loa.pdf" "$work/out/loa_cfa.pdf" || { echo "the downloaded LOA differs from the served one" >&2; exit 1; }

mb() { awk -v kb="$1" 'BEGIN {printf "%7.1f MB", kb / 1024}'; }
echo "LOA document: $bytes bytes, downloaded and verified (cmp) in about ${elapsed} s per run"
echo "peak RSS (median of $runs runs):"
echo "  wd-cli help                $(mb "$help_kb")"
echo "  wd-cli gateways (baseline) $(mb "$list_kb")"
echo "  wd-cli loa                 $(mb "$loa_kb")"
diff_kb=$((loa_kb - list_kb))
echo "  loa - baseline             $(mb "$diff_kb")   (goal: at most $((budget_kb / 1024)) MB)"
if [ "$diff_kb" -gt "$budget_kb" ]; then
  echo "OVER BUDGET" >&2
  exit 1
fi
