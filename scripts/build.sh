#!/usr/bin/env bash
# Configures and builds the project into a build directory (default: build), always with the same
# settings (Ninja, RelWithDebInfo, warnings as errors), so that the tour, the tests and a plain build
# share one build directory and never rebuild one another's work.
# Usage: scripts/build.sh [BUILD_DIR] [-DOPTION=VALUE...] [TARGET...]
#   -D options are added to the configuration (e.g. -DWD_SANITIZE=ON for a sanitizer build in its
#   own directory); targets limit the build to what is named (default: everything).
# A new build directory uses ccache as the compiler launcher when it is installed (WD_CCACHE=0 turns
# that off); the build needs no cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  build=$1
  shift
fi
options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    -D*) options+=("$arg") ;;
    *) targets+=(--target "$arg") ;;
  esac
done
bash "$root/scripts/setup.sh"

# The generator and the launcher are chosen once, when the directory is configured for the first
# time; later runs pass the same settings and so change no compile command.
first=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  first+=(-G Ninja)
  if [ "${WD_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    first+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi
cmake -S "$root" -B "$build" "${first[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWD_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
