#!/usr/bin/env bash
# Paging benchmark over HTTPS: `wd-cli gateways` collecting 200 gateways in 100 pages of 2 from the
# local fake service, against curl fetching the same 100 page URLs one after the other over one
# kept-alive connection (a single curl invocation), which is about the least any client can do.
# Certificate checks are off on both sides ("SSLDisabled" in the host configuration, --insecure).
#
# Usage: bench/paged_list.sh [BUILD_DIR]      Sizes: WD_BENCH_GATEWAYS (200), WD_BENCH_PAGE_SIZE (2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
gateways=${WD_BENCH_GATEWAYS:-200}
page_size=${WD_BENCH_PAGE_SIZE:-2}
version=2019-12-18
bin="$build/wd-cli"
fake="$build/tests/fake-wendrel"
[ -x "$bin" ] && [ -x "$fake" ] || bash "$root/scripts/build.sh" "$build"

install_missing() {  # install_missing COMMAND PACKAGE
  command -v "$1" >/dev/null && return 0
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "$2" >/dev/null
}
install_missing hyperfine hyperfine
install_missing curl curl
install_missing python3 python3

work=$(mktemp -d "${TMPDIR:-/tmp}/wd-bench-pages.XXXXXX")
fake_pid=''
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; wait "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config"
"$fake" --port-file "$work/port" --config-dir "$work/config" --https --cert-dir "$work/cert" --empty \
  --gateways "$gateways" --page-size "$page_size" </dev/null >"$work/fake.log" 2>&1 &
fake_pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/port" ] && break
  kill -0 "$fake_pid" 2>/dev/null || { cat "$work/fake.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/port" ] || { echo "the fake service wrote no port" >&2; exit 1; }
port=$(tr -dc '0-9' <"$work/port")
base="https://127.0.0.1:$port"

# The fake's certificate is its own; tell the plug-in not to check it, as a user of a test
# installation would.
python3 - "$work/config/config.json" <<'PY'
import json, sys
path = sys.argv[1]
doc = json.load(open(path))
doc["SSLDisabled"] = True
json.dump(doc, open(path, "w"), indent=2)
PY
token=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["IAMToken"])' "$work/config/config.json")

export NORVCLOUD_CONFIG_HOME="$work/config" NORVCLOUD_CLI=norvcloud NORVCLOUD_COLOR=false
export NORVCLOUD_WD_API_ENDPOINT="$base" IAM_ENDPOINT="$base"
unset NORVCLOUD_TRACE HALVANE_TRACE NORVCLOUD_WD_VERSION

# The page URLs the plug-in asks for, found by following the next links once.
python3 - "$base" "$token" "$version" >"$work/urls.txt" <<'PY'
import json, ssl, sys, urllib.request
base, token, version = sys.argv[1:4]
context = ssl._create_unverified_context()
url = base + "/v1/gateways?version=" + version + "&limit=0"
while url:
    print(url)
    request = urllib.request.Request(url, headers={"Authorization": token})
    page = json.load(urllib.request.urlopen(request, context=context))
    url = page["next"]["href"] + "&version=" + version if "next" in page else ""
PY
pages=$(wc -l <"$work/urls.txt")
{
  echo 'silent'
  echo 'show-error'
  echo 'fail'
  echo 'insecure'
  echo "header = \"Authorization: $token\""
  while read -r url; do
    echo "url = \"$url\""
    echo 'output = /dev/null'
  done <"$work/urls.txt"
} >"$work/curl.conf"

# Both clients must see every page before they are timed.
rows=$("$bin" gateways | grep -c ' gateway-[0-9]' || true)
[ "$rows" -eq "$gateways" ] || { echo "wd-cli gateways listed $rows gateways, expected $gateways" >&2; exit 1; }
curl --config "$work/curl.conf" -w '%{http_code} %{num_connects}\n' >"$work/curl.check"
[ "$(grep -c '^200 ' "$work/curl.check")" -eq "$pages" ] || { echo "curl did not fetch every page" >&2; exit 1; }
connects=$(awk '{n += $2} END {print n}' "$work/curl.check")

hyperfine -N --warmup 3 --runs 30 --export-json "$work/result.json" \
  -n "wd-cli gateways" "$bin gateways" \
  -n "curl, one connection" "curl --config $work/curl.conf" >/dev/null
echo "$gateways gateways in $pages pages of $page_size over HTTPS (curl opened $connects connection(s))"
python3 - "$work/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[1]["median"]
for r in results:
    print(f"{r['command']:22s} median {r['median'] * 1000:8.2f} ms   ratio to curl {r['median'] / base:5.2f}")
PY
