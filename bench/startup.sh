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

hyperfine -N -i --warmup 20 --runs 300 --export-json "$work/result.json" \
  -n trivial "$work/trivial" \
  -n metadata "$bin SendMetadata" \
  -n help "$bin help gateways" \
  -n usage-error "$bin gateway" >/dev/null 2>&1 || true
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
base = r["trivial"]["median"]
for name, x in r.items():
    print(f"{name:12s} median {x['median']*1000:7.3f} ms   ratio to trivial {x['median']/base:5.2f}")
PY
