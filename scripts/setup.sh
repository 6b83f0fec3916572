#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/setup.sh [EXTRA_PACKAGE...]   (extra packages for one job, e.g. the fuzzing compiler)
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libcurl4-openssl-dev nlohmann-json3-dev
          zlib1g-dev libutf8proc-dev libre2-dev libcpp-httplib-dev openssl "$@")
missing=()
# With a foreign architecture added (the arm64 release build), a library's -dev package may be
# installed for both: the bare name is then ambiguous, the name with the native architecture is not.
native=$(dpkg --print-architecture)
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$native" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y "${missing[@]}" >/dev/null || {
    "${sudo_cmd[@]}" apt-get update >/dev/null && "${sudo_cmd[@]}" apt-get install -y "${missing[@]}" >/dev/null
  }
fi
