#!/usr/bin/env bash
# Builds the release artifacts of the plug-in, one executable per platform, from the checked-out
# commit, and checks each of them.
#
# Usage: scripts/release.sh [--only PLATFORM]... [--no-tests] [--no-checks] [OUT_DIR]
#        scripts/release.sh --check-reproducible
#
# OUT_DIR (default: dist) receives
#   wd-cli-linux-amd64, wd-cli-linux-arm64   Release builds, stripped, each with a GNU debuglink to
#   wd-cli-linux-*.debug                     its debug information (same build id) beside it;
#   wd-cli-windows-amd64.exe (+ .debug)      only when scripts/build-windows.sh exists;
#   SHA256SUMS                               the digests of the executables (sha256sum -c SHA256SUMS);
#   MANIFEST                                 version, commit, compilers, library versions and the
#                                            shared libraries each executable needs.
# Every artifact must answer SendMetadata with tests/fixtures/metadata_en_US.json and run the offline
# tour (scripts/tour.sh); the arm64 one runs under qemu-user, the Windows one under Wine. Unless
# --no-tests, the arm64 unit tests and the end-to-end tests against the arm64 executable run under
# qemu-user too. --no-checks skips all of that (the reproducibility check uses it).
#
# The output depends on the commit only: paths are mapped away (-ffile-prefix-map), time stamps come
# from the commit (SOURCE_DATE_EPOCH), the embedded catalogues are gzip streams without a time, and
# every list of inputs is sorted. --check-reproducible exports the commit into two directories,
# builds wd-cli-linux-amd64 in each (without the compiler cache) and compares the results byte for
# byte.
#
# Builds go to build-release/<platform> (WD_RELEASE_BUILD_ROOT overrides), with -j2 unless
# WD_RELEASE_JOBS says otherwise. Missing Debian packages (cross compiler, qemu-user, the :arm64
# libraries) are installed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${WD_RELEASE_JOBS:-2}
platforms=()
run_tests=1
run_checks=1
check_reproducible=0
out=''
while [ $# -gt 0 ]; do
  case "$1" in
    --only) platforms+=("$2"); shift 2 ;;
    --no-tests) run_tests=0; shift ;;
    --no-checks) run_checks=0; run_tests=0; shift ;;
    --check-reproducible) check_reproducible=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "release: unknown option $1" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
if [ ${#platforms[@]} -eq 0 ]; then
  platforms=(linux-amd64 linux-arm64)
  if [ -f "$root/scripts/build-windows.sh" ]; then platforms+=(windows-amd64); fi
fi
for p in "${platforms[@]}"; do
  case "$p" in
    linux-amd64|linux-arm64|windows-amd64) ;;
    *) echo "release: unknown platform $p (linux-amd64, linux-arm64, windows-amd64)" >&2; exit 2 ;;
  esac
done
has() { local p; for p in "${platforms[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
say() { printf '\n== %s\n' "$*"; }
started=$(date +%s)

# ---- reproducibility check: two exports of the commit, two builds, one comparison ----------------
if [ "$check_reproducible" -eq 1 ]; then
  git -C "$root" diff --quiet HEAD -- 2>/dev/null ||
    echo "release: note: uncommitted changes are not part of the check (it builds HEAD)" >&2
  work=$(mktemp -d "${TMPDIR:-/tmp}/wd-reproducible.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # Different depths and names, so that any path that leaks into the output shows.
  dirs=("$work/a" "$work/second/checkout-of-wd-cli")
  for d in "${dirs[@]}"; do
    mkdir -p "$d"
    git -C "$root" archive --format=tar HEAD | tar -x -C "$d"
  done
  # The exports have no history: the commit and its time are passed in.
  WD_RELEASE_COMMIT=$(git -C "$root" rev-parse HEAD)
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  export WD_RELEASE_COMMIT SOURCE_DATE_EPOCH
  for d in "${dirs[@]}"; do
    say "building linux-amd64 in $d"
    CCACHE_DISABLE=1 WD_RELEASE_BUILD_ROOT="$d/build-release" \
      bash "$d/scripts/release.sh" --only linux-amd64 --no-checks "$d/dist"
  done
  status=0
  for f in wd-cli-linux-amd64 wd-cli-linux-amd64.debug SHA256SUMS MANIFEST; do
    if cmp "${dirs[0]}/dist/$f" "${dirs[1]}/dist/$f"; then
      echo "identical: $f ($(sha256sum <"${dirs[0]}/dist/$f" | cut -c1-16)...)"
    else
      echo "DIFFERENT: $f" >&2
      status=1
    fi
  done
  echo "release: reproducibility check took $(($(date +%s) - started)) s"
  [ "$status" -eq 0 ] && echo "release: reproducible" || echo "release: NOT reproducible" >&2
  exit "$status"
fi

out=${out:-"$root/dist"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
broot=${WD_RELEASE_BUILD_ROOT:-"$root/build-release"}
mkdir -p "$broot"
broot=$(cd "$broot" && pwd)

# ---- packages ------------------------------------------------------------------------------------
bash "$root/scripts/setup.sh" binutils
apt_install() {
  local missing=() p
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || {
    "${sudo_cmd[@]}" apt-get update >/dev/null &&
      "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  }
}
if has linux-arm64; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    [ "$(id -u)" -eq 0 ] && dpkg --add-architecture arm64 || sudo dpkg --add-architecture arm64
    { [ "$(id -u)" -eq 0 ] && apt-get update || sudo apt-get update; } >/dev/null
  fi
  apt_install g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user \
    zlib1g-dev:arm64 libre2-dev:arm64 libutf8proc-dev:arm64 libcurl4-openssl-dev:arm64
  if [ "$run_tests" -eq 1 ]; then
    apt_install libgtest-dev:arm64 libgmock-dev:arm64 libcpp-httplib-dev:arm64 libssl-dev:arm64
  fi
fi

# ---- what is being built -------------------------------------------------------------------------
version=$(sed -nE 's/^project\(wd-cli VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
if [ -n "${WD_RELEASE_COMMIT:-}" ]; then
  commit=$WD_RELEASE_COMMIT
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}
elif commit=$(git -C "$root" rev-parse HEAD 2>/dev/null); then
  git -C "$root" diff --quiet HEAD -- 2>/dev/null || commit="$commit (with uncommitted changes)"
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
else
  commit=unknown  # an export without history
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}
fi
export SOURCE_DATE_EPOCH
# Messages and sorting that do not depend on the caller's locale.
export LC_ALL=C TZ=UTC

# CMake arguments of a reproducible Release build: debug information is generated (it goes into the
# .debug file), and the source and build directories become "." and "build" wherever a path is
# recorded (__FILE__, debug information). The build directory's mapping comes last, so it wins
# when the build directory lies inside the source tree.
release_cmake_args() {  # BUILD_DIR
  echo "-DCMAKE_BUILD_TYPE=Release"
  echo "-DCMAKE_CXX_FLAGS=-g -ffile-prefix-map=$root=. -ffile-prefix-map=$1=build"
  echo "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--build-id=sha1"
}

# The compiler cache is used when present, but it must pass the absolute paths on: a base_dir
# setting would rewrite them into paths relative to the build directory, which the prefix maps do
# not catch, and the output would depend on the cache's configuration.
launcher=()
if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=''
fi

# configure PLATFORM TESTS(ON|OFF) [cmake args...]: configure build-release/PLATFORM; prints its path.
configure() {
  local platform=$1 tests=$2 dir="$broot/$1"
  shift 2
  local args=()
  mapfile -t args < <(release_cmake_args "$dir")
  cmake -S "$root" -B "$dir" "${args[@]}" "${launcher[@]}" -DWD_TESTS="$tests" "$@" >"$broot/$platform.configure.log" ||
    { cat "$broot/$platform.configure.log" >&2; return 1; }
}

build() {  # PLATFORM TARGET...
  local dir="$broot/$1"
  shift
  cmake --build "$dir" -j "$jobs" --target "$@"
}

# package PLATFORM BINARY OBJCOPY NAME: copy the executable into OUT_DIR as NAME, its debug
# information split off into NAME.debug (compressed on ELF), and a debuglink from the one to the other.
package() {
  local binary=$2 objcopy=$3 name=$4 compress=(--compress-debug-sections=zlib)
  [[ "$name" == *.exe ]] && compress=()
  rm -f "$out/$name" "$out/$name.debug"
  "$objcopy" --only-keep-debug "${compress[@]}" "$binary" "$out/$name.debug"
  (cd "$out" && "$objcopy" --strip-all --add-gnu-debuglink="$name.debug" "$binary" "$name")
  chmod 0755 "$out/$name"
  chmod 0644 "$out/$name.debug"
  touch -d "@$SOURCE_DATE_EPOCH" "$out/$name" "$out/$name.debug"
}

# ---- builds --------------------------------------------------------------------------------------
# The checks need the fake service and the end-to-end tests, which are native programs: the amd64
# build makes them whenever something is checked.
amd64_needed=$run_checks
if has linux-amd64; then amd64_needed=1; fi
if [ "$amd64_needed" -eq 1 ]; then
  say "linux-amd64: Release build"
  configure linux-amd64 "$([ "$run_checks" -eq 1 ] && echo ON || echo OFF)"
  build linux-amd64 wd-cli
  if has linux-amd64; then package linux-amd64 "$broot/linux-amd64/wd-cli" objcopy wd-cli-linux-amd64; fi
  if [ "$run_checks" -eq 1 ]; then build linux-amd64 fake-wendrel e2e_tests; fi
fi
qemu_arm64=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
if has linux-arm64; then
  say "linux-arm64: Release build (cross, with the unit tests run under qemu-user)"
  # One build tree: the unit tests link the very libraries the executable is made of.
  configure linux-arm64 "$([ "$run_tests" -eq 1 ] && echo ON || echo OFF)" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
  build linux-arm64 wd-cli
  package linux-arm64 "$broot/linux-arm64/wd-cli" aarch64-linux-gnu-objcopy wd-cli-linux-arm64
fi
if has windows-amd64; then
  # The Windows build is made by scripts/build-windows.sh BUILD_DIR [CMAKE_ARGS...], which leaves
  # BUILD_DIR/wd-cli.exe; the reproducibility arguments are passed on. The Windows tests are the CI's
  # Windows pass (scripts/build-windows.sh, then ctest): the release build makes the executable only.
  say "windows-amd64: Release build"
  mapfile -t win_args < <(release_cmake_args "$broot/windows-amd64")
  WD_WINDOWS_E2E=0 bash "$root/scripts/build-windows.sh" "$broot/windows-amd64" "${win_args[@]}" -DWD_TESTS=OFF
  package windows-amd64 "$broot/windows-amd64/wd-cli.exe" x86_64-w64-mingw32-objcopy wd-cli-windows-amd64.exe
fi

# ---- digests and manifest ------------------------------------------------------------------------
artifacts=()
for p in linux-amd64 linux-arm64 windows-amd64; do
  has "$p" || continue
  case "$p" in windows-*) artifacts+=("wd-cli-$p.exe") ;; *) artifacts+=("wd-cli-$p") ;; esac
done
(cd "$out" && sha256sum "${artifacts[@]}" >SHA256SUMS)

pkg_version() {  # PACKAGE...: the installed Debian version of the first installed package
  # A package installed for two architectures (amd64 and arm64) answers once per architecture
  # when none is named: the first answer is the one.
  local p v
  for p in "$@"; do
    v=$(dpkg-query -W -f='${Version}\n' "$p" 2>/dev/null | head -n1) || true
    [ -n "$v" ] && { printf '%s' "$v"; return 0; }
  done
  echo unknown
}
needed_libraries() {  # FILE
  case "$1" in
    *.exe) x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' ;;
    *) readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' ;;
  esac | tr '\n' ' ' | sed 's/ $//'
}
{
  echo "wd-cli $version"
  echo "commit: $commit"
  echo "commit time: $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)"
  echo "build: CMake Release, -O3 -g (debug information in the .debug files), libstdc++ and libgcc linked statically"
  for p in "${platforms[@]}"; do
    arch=${p#*-}
    [ "$arch" = arm64 ] && cross=aarch64-linux-gnu- || cross=''
    case "$p" in
      linux-*)
        echo "$p: compiler $("${cross}g++" --version | head -n1)"
        echo "$p: libraries linked in: zlib $(pkg_version "zlib1g-dev:$arch"), RE2 $(pkg_version "libre2-dev:$arch")," \
          "utf8proc $(pkg_version "libutf8proc-dev:$arch"), nlohmann-json $(pkg_version nlohmann-json3-dev) (headers)"
        echo "$p: loaded at run time: libcurl.so.4 (built against libcurl $(pkg_version "libcurl4-openssl-dev:$arch"))"
        ;;
      windows-*)
        echo "$p: compiler $(x86_64-w64-mingw32-g++-posix --version 2>/dev/null | head -n1 || echo unknown)"
        echo "$p: libraries linked in (static, built from Debian's source packages): libcurl" \
          "$(pkg_version libcurl4-openssl-dev) (HTTP and HTTPS, Schannel), RE2 $(pkg_version libre2-dev)," \
          "utf8proc $(pkg_version libutf8proc-dev), zlib $(pkg_version libz-mingw-w64-dev)," \
          "nlohmann-json $(pkg_version nlohmann-json3-dev) (headers)"
        ;;
    esac
  done
  for a in "${artifacts[@]}"; do
    echo "$a: $(stat -c %s "$out/$a") bytes, needs: $(needed_libraries "$out/$a")"
  done
} >"$out/MANIFEST"
touch -d "@$SOURCE_DATE_EPOCH" "$out/SHA256SUMS" "$out/MANIFEST"

if [ "$run_checks" -eq 0 ]; then
  echo "release: built ${artifacts[*]} in $out ($(($(date +%s) - started)) s, not checked)"
  exit 0
fi

# ---- checks --------------------------------------------------------------------------------------
# runner PLATFORM: the command prefix that runs the artifact of PLATFORM on this machine.
runner() {
  case "$1" in
    linux-amd64) echo "$out/wd-cli-linux-amd64" ;;
    linux-arm64) echo "${qemu_arm64[*]} $out/wd-cli-linux-arm64" ;;
    # The checks give the artifact a fresh HOME: Wine keeps using the caller's prefix (which the
    # Windows build made) and says nothing of its own on standard error.
    windows-amd64) echo "env WINEPREFIX=${WINEPREFIX:-$HOME/.wine} WINEDEBUG=-all wine $out/wd-cli-windows-amd64.exe" ;;
  esac
}
expected="$root/tests/fixtures/metadata_en_US.json"
failures=()
for p in "${platforms[@]}"; do
  say "$p: SendMetadata and the offline tour"
  home=$(mktemp -d "${TMPDIR:-/tmp}/wd-release.XXXXXX")
  status=0
  # shellcheck disable=SC2046 # the runner is a command prefix
  env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 NORVCLOUD_CONFIG_HOME="$home" NORVCLOUD_CLI=norvcloud \
    $(runner "$p") SendMetadata </dev/null >"$home/out" 2>"$home/err" || status=$?
  if [ "$status" -eq 0 ] && cmp -s "$home/out" "$expected" && [ ! -s "$home/err" ]; then
    echo "SendMetadata: the expected document"
  else
    echo "SendMetadata: status $status, stderr $(wc -c <"$home/err") bytes; difference from $expected:" >&2
    diff "$expected" "$home/out" | head -n 20 >&2 || true
    failures+=("$p SendMetadata")
  fi
  rm -rf "$home"
  if WD_PLUGIN="$(runner "$p")" NO_COLOR=1 bash "$root/scripts/tour.sh" --no-build "$broot/linux-amd64" \
    >"$broot/$p.tour.log" 2>&1; then
    echo "tour: $(grep -c '^\$ norvcloud wd' "$broot/$p.tour.log") commands, all succeeded ($broot/$p.tour.log)"
  else
    tail -n 20 "$broot/$p.tour.log" >&2
    failures+=("$p tour")
  fi
done

if [ "$run_tests" -eq 1 ] && has linux-arm64; then
  say "linux-arm64: unit tests under qemu-user"
  # Every test executable but those that start programs: under qemu-user without binfmt_misc an
  # arm64 program cannot start another one. The end-to-end tests below cover those paths.
  # qemu-user 7.2 on an x86-64 host can stall for good when several guest threads contend for one
  # lock (eight threads on a plain std::mutex are enough). Left out here: the two tests built on
  # such contention, the transport tests that run an HTTP(S) server inside the test process and
  # the hidden-input tests (a thread and a forked child on a pseudo-terminal); a death test that
  # starts the test program again cannot run without binfmt_misc either;
  # the end-to-end tests below drive the arm64 transport against the fake service instead. Each
  # executable also gets a time limit.
  qemu_filter=${WD_QEMU_GTEST_FILTER:--RepositoryFakeTest.ConcurrentFirstReadsLoadOnce:LoggerTest.MessagesFromSeveralThreadsDoNotInterleave:CurlTransportTest.*:CurlTransportTlsTest.*:HiddenInputTest.*:CurlTransportLoadTest.LibcurlIsLoadedByTheFirstExchangeOnly}
  # A library folder with *_test.cpp files beside its code makes the test executable NAME_tests.
  unit_tests=$(sed -nE 's/^wd_library\(([a-z0-9_]+) ([^ )]+).*/\1 \2/p' "$root/CMakeLists.txt" |
    while read -r name dir; do
      compgen -G "$root/$dir/*_test.cpp" >/dev/null && echo "${name}_tests"
    done | sort)
  # shellcheck disable=SC2086
  build linux-arm64 $unit_tests
  for t in $unit_tests; do
    log="$broot/linux-arm64/$t.log"
    if (cd "$broot/linux-arm64" && WD_SOURCE_DIR="$root" timeout "${WD_QEMU_TEST_TIMEOUT:-900}" \
      "${qemu_arm64[@]}" "./$t" --gtest_brief=1 --gtest_filter="$qemu_filter" >"$log" 2>&1); then
      echo "$t: $(grep -E '^\[  PASSED  \]' "$log" | sed 's/\[  PASSED  \] //')"
    else
      echo "$t: FAILED ($log)" >&2
      grep -E '^\[  FAILED  \]' "$log" >&2 || tail -n 20 "$log" >&2
      failures+=("linux-arm64 $t")
    fi
  done

  say "linux-arm64: end-to-end tests (the native test driver and fake service, the arm64 plug-in under qemu-user)"
  wrapper="$broot/linux-arm64/wd-cli-under-qemu"
  printf '#!/bin/sh\nexec %s %s "$@"\n' "${qemu_arm64[*]}" "$out/wd-cli-linux-arm64" >"$wrapper"
  chmod +x "$wrapper"
  log="$broot/linux-arm64/e2e_tests.log"
  # The peak memory measured is qemu's own plus the program's: the bound is raised accordingly.
  if (cd "$broot/linux-amd64" && WD_BINARY="$wrapper" WD_SOURCE_DIR="$root" WD_PEAK_BOUND_KIB="${WD_QEMU_PEAK_BOUND_KIB:-262144}" \
    ./tests/e2e_tests --gtest_brief=1 >"$log" 2>&1); then
    echo "e2e_tests: $(grep -E '^\[  PASSED  \]' "$log" | sed 's/\[  PASSED  \] //')"
  else
    echo "e2e_tests: FAILED ($log)" >&2
    grep -E '^\[  FAILED  \]' "$log" >&2 || tail -n 20 "$log" >&2
    failures+=("linux-arm64 e2e_tests")
  fi
fi

say "result"
(cd "$out" && ls -l "${artifacts[@]/%/}" "${artifacts[@]/%/.debug}" SHA256SUMS MANIFEST)
echo "release: $(($(date +%s) - started)) s"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'release: FAILED: %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "release: all artifacts built and checked in $out"
