#!/usr/bin/env bash
# A guided tour of the wd plug-in, entirely offline: builds the plug-in, starts the bundled fake
# Wendrel service on a loopback port with a logged-in host configuration, and runs the commands a
# newcomer meets, one after the other, each with a line saying what it shows. A gateway is taken
# from creation to "provisioned" (LOA and completion notice included), given virtual connections
# and deleted again.
#
# Usage: scripts/tour.sh [--no-build] [BUILD_DIR]     (BUILD_DIR defaults to ./build)
#        WD_PLUGIN="COMMAND [ARG...]" scripts/tour.sh --no-build [BUILD_DIR]   (another plug-in)
#        e.g. the Windows build under Wine (BUILD_DIR still gives the Linux fake service):
#        WD_PLUGIN="/usr/lib/wine/wine64 $PWD/build-windows/wd-cli.exe" WINEDEBUG=-all scripts/tour.sh build
# Any step that fails ends the tour with a non-zero status.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_first=1
if [ "${1:-}" = "--no-build" ]; then
  build_first=0
  shift
fi
build=${1:-"$root/build"}

if [ "$build_first" -eq 1 ]; then
  # Only the two programs the tour runs; scripts/test.sh later builds the rest in the same directory.
  bash "$root/scripts/build.sh" "$build" wd-cli fake-wendrel
fi
# WD_PLUGIN, when set, is the command that runs the plug-in in place of the build's wd-cli: a program
# and its first arguments, e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu dist/wd-cli-linux-arm64" or
# "/usr/lib/wine/wine64 build-windows/wd-cli.exe" (Linux paths reach the Windows build through Wine's
# Z: drive unchanged).
if [ -n "${WD_PLUGIN:-}" ]; then
  read -r -a plugin <<<"$WD_PLUGIN"
else
  plugin=("$build/wd-cli")
fi
FAKE="$build/tests/fake-wendrel"
for program in "${plugin[0]}" "$FAKE"; do
  command -v "$program" >/dev/null || { echo "tour: $program is missing; run scripts/build.sh first" >&2; exit 1; }
done

# Styles, when standard output is a terminal: explanations in bold bright blue (a colour the plug-in
# does not use), command lines in bold.
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  note_style=$'\e[1;94m' command_style=$'\e[1m' reset=$'\e[0m'
  export NORVCLOUD_COLOR=true  # the plug-in's output is captured below, so ask for colour outright
else
  note_style='' command_style='' reset=''
  export NORVCLOUD_COLOR=false
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wd-tour.XXXXXX")
fake_pid=''
stop_service() {
  if [ -n "$fake_pid" ] && kill -0 "$fake_pid" 2>/dev/null; then
    kill "$fake_pid" 2>/dev/null || true
    wait "$fake_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_service EXIT
step=''
trap 'echo "tour: FAILED at: ${step:-start-up} (see the output above)" >&2' ERR

# ---- the local service --------------------------------------------------------------------------
mkdir -p "$work/config" "$work/run"
"$FAKE" --port-file "$work/port" --config-dir "$work/config" </dev/null >"$work/fake.log" 2>&1 &
fake_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  kill -0 "$fake_pid" 2>/dev/null || { cat "$work/fake.log" >&2; echo "tour: the fake service did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/port" ] || { echo "tour: the fake service wrote no port within 10 seconds" >&2; exit 1; }
port=$(tr -dc '0-9' <"$work/port")

export NORVCLOUD_CONFIG_HOME="$work/config"
export NORVCLOUD_CLI=norvcloud
export NORVCLOUD_WD_API_ENDPOINT="http://127.0.0.1:$port"
export IAM_ENDPOINT="http://127.0.0.1:$port"
unset NORVCLOUD_TRACE HALVANE_TRACE NORVCLOUD_WD_VERSION
cd "$work/run"

# The host CLI would run "norvcloud wd ARGS..." as "wd-cli ARGS..."; here the plug-in is run directly.
norvcloud_wd() { "${plugin[@]}" "$@"; }

say() { printf '\n%s# %s%s\n' "$note_style" "$*" "$reset"; }
show() { printf '%s$ %s%s\n' "$command_style" "$*" "$reset"; }

# wd ARGS...: show the user-facing command line, run it, print its output and keep it in $out.
out=''
wd() {
  step="norvcloud wd $*"
  show "$step"
  local status=0
  out=$(norvcloud_wd "$@") || status=$?
  printf '%s\n' "$out"
  if [ "$status" -ne 0 ]; then
    echo "tour: FAILED with status $status at: $step" >&2
    exit "$status"
  fi
}

# Print the first identifier (8-4-4-4-12 hex digits) on the line of $out that contains label.
id_after() {
  local id
  id=$(printf '%s\n' "$out" | grep -m1 -- "$1" | grep -oE '[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}' | head -n1) || true
  [ -n "$id" ] || { echo "tour: no identifier after \"$1\" in the output of: $step" >&2; return 1; }
  printf '%s\n' "$id"
}

printf '%sA tour of "norvcloud wd", against a local fake Wendrel service at %s%s\n' \
  "$note_style" "$NORVCLOUD_WD_API_ENDPOINT" "$reset"
printf '%s(the fake has logged you in as user@example.com and holds three sample gateways)%s\n' "$note_style" "$reset"

say "Every command of the namespace, with its alias:"
wd help

say "Where can a dedicated gateway be placed? The locations offering DEDICATED:"
wd locations DEDICATED

say "The link speeds on offer for DEDICATED gateways:"
wd offering-speeds DEDICATED

say "One location in detail: the cross-connect routers at Dallas 9:"
wd location dal09 DEDICATED

say "The gateways of the account so far:"
wd gateways

say "Order a new 1 Gbps gateway at Dallas 9 (the five required flags, plus metered billing):"
wd gateway-create tour-dallas --bgp-asn 64600 --cross-connect-router xcr02.dal09 --location-name dal09 \
  --speed-mbps 1000 --type DEDICATED --metered
gw=$(id_after GatewayID)

say "It is now listed, in state create_pending:"
wd gateways

say "Looking at it again: the service has issued its letter of authorisation (state loa_created):"
wd gateway "$gw"

say "Download the LOA for your carrier (the file is always named loa_cfa.pdf):"
mkdir -p documents
wd loa "$gw" --file documents
step="ls -l documents/loa_cfa.pdf"
show "$step"
ls -l documents/loa_cfa.pdf

say "Accept the LOA once your carrier has it:"
wd gateway-update "$gw" --operational-status loa_accepted

say "The gateway now waits for the completion notice of the cross-connect:"
wd gateway "$gw"

say "Upload the completion notice: -i names the directory holding completion_notice.pdf"
step="create upload/completion_notice.pdf"
mkdir -p upload
printf '%s\n' '%PDF-1.4' '% completion notice of the tour' '%%EOF' > upload/completion_notice.pdf
show "ls -l upload/completion_notice.pdf"
ls -l upload/completion_notice.pdf
wd completion-notice-update "$gw" -i upload

say "The completion notice can be downloaded again at any time:"
wd completion-notice "$gw" --file documents
step="cmp upload/completion_notice.pdf documents/completion_notice.pdf"
show "ls -l documents/completion_notice.pdf"
ls -l documents/completion_notice.pdf
cmp upload/completion_notice.pdf documents/completion_notice.pdf

say "With the notice in, the gateway is provisioned: link and BGP sessions are UP:"
wd gateway "$gw"

say "Attach the gateway to the classic infrastructure..."
wd virtual-connection-create "$gw" --type classic --name tour-classic
vc=$(id_after "Connection ID")

say "...and to a VPC (a vpc connection needs --network-id):"
wd virtual-connection-create "$gw" --type vpc --name tour-vpc \
  --network-id "crn:v1:norvcloud:public:is:us-central:a/0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6::vpc:r006-tour"

say "The gateway's virtual connections:"
wd virtual-connections "$gw"

say "Every command that shows resources can print JSON instead, for scripts (--output json):"
wd virtual-connection "$gw" "$vc" --output json

say "Delete a virtual connection; -f skips the confirmation prompt:"
wd virtual-connection-delete "$gw" "$vc" -f

say "And delete the gateway:"
wd gateway-delete "$gw" -f

say "Back to the three sample gateways:"
wd gateways

step=''
printf '\n%sEnd of the tour. The local service stops now.%s\n' "$note_style" "$reset"
