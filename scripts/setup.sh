#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/setup.sh [EXTRA_PACKAGE...]   (extra packages for one job, e.g. the fuzzing compiler)
set -euo pipefail

packages=(g++ cmake make ninja-build pkg-config libgtest-dev libgmock-dev libcurl4-openssl-dev nlohmann-json3-dev
          zlib1g-dev libutf8proc-dev libre2-dev libcpp-httplib-dev openssl unicode-data "$@")
missing=()
for p in "${packages[@]}"; do
  # (dpkg-query, unlike dpkg -s, also answers for a package installed for more than one architecture)
  dpkg-query -W -f='${db:Status-Abbrev}\n' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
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
