#!/usr/bin/env bash
# Start-up benchmark: whole-process median time of `wd-cli SendMetadata` against a trivial C++
# program that prints the same bytes, measured side by side in one run. Also times `wd-cli help`
# and a usage error. Usage: bench/startup.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
bin="$build/wd-cli"
[ -x "$bin" ] || bash "$root/scripts/build.sh" "$build"
command -v hyperfine >/dev/null || { [ "$(id -u)" -eq 0 ] && apt-get install -y hyperfine >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NORVCLOUD_CONFIG_HOME="$work/config" NORVCLOUD_CLI=norvcloud LANG=C.UTF-8
"$bin" SendMetadata > "$work/metadata.json"

# The baseline: a C++ program that writes the same bytes and nothing else.
{
  echo '#include <cstdio>'
  echo 'static const unsigned char kBytes[] = {'
  od -An -v -tu1 "$work/metadata.json" | tr -s ' ' ',' | sed 's/^,//; s/$/,/'
  echo '};'
  echo 'int main() { std::fwrite(kBytes, 1, sizeof(kBytes), stdout); return 0; }'
} > "$work/trivial.cpp"
g++ -O2 -o "$work/trivial" "$work/trivial.cpp"
cmp -s <("$work/trivial") "$work/metadata.json" || { echo "baseline prints other bytes" >&2; exit 1; }

# The machine's speed drifts over a run, so the programs are timed in alternating rounds and the
# ratio is taken within each round; the summary is the median over the rounds.
rounds=${WD_BENCH_ROUNDS:-9}
for round in $(seq "$rounds"); do
  hyperfine -N -i --warmup 10 --runs 60 --export-json "$work/round-$round.json" \
    -n trivial "$work/trivial" \
    -n metadata "$bin SendMetadata" \
    -n help "$bin help gateways" \
    -n usage-error "$bin gateway" >/dev/null 2>&1 || true
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
medians = {}
for i in range(1, rounds + 1):
    for x in json.load(open(f"{work}/round-{i}.json"))["results"]:
        medians.setdefault(x["command"], []).append(x["median"])
base = medians["trivial"]
print(f"{rounds} rounds of 60 runs each; per-round medians, ratio = median over rounds of (program / trivial)")
for name, values in medians.items():
    ratios = [v / b for v, b in zip(values, base)]
    print(f"{name:12s} median {statistics.median(values)*1000:7.3f} ms   ratio to trivial {statistics.median(ratios):5.2f}"
          f"   (rounds {min(ratios):.2f} to {max(ratios):.2f})")
PY
