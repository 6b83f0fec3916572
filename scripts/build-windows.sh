#!/usr/bin/env bash
# Cross-builds wd-cli.exe and the test executables for Windows x64 with MinGW-w64; the tests run
# under Wine (`ctest` in the build directory).
# Usage: scripts/build-windows.sh [--deps-only] [BUILD_DIR] [extra cmake arguments...]
#        (default BUILD_DIR: build-windows; --deps-only stops once the dependency prefix is ready)
#
# libcurl, RE2 and utf8proc have no MinGW packages in Debian: they are built as static libraries
# from Debian's source packages of the versions the Linux build uses (with GoogleTest from
# /usr/src/googletest), into a prefix under the cache directory named after those versions, and that
# prefix is reused on the next run. The source packages come through a private apt sources list in
# the cache directory; the machine's apt configuration is left alone.
# WD_WINDOWS_CACHE: the cache directory (default: ${XDG_CACHE_HOME:-~/.cache}/wd-cli-windows).
# WD_JOBS: parallel compile jobs (default 2).
# WD_LINUX_BUILD: the Linux build directory whose e2e_tests ctest runs against wd-cli.exe under Wine
#   (default: build; its e2e_tests and fake-wendrel are built when missing or stale).
# WD_WINDOWS_E2E=0 leaves the end-to-end tests out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps_only=false
if [ "${1:-}" = --deps-only ]; then deps_only=true; shift; fi
build=${1:-"$root/build-windows"}
shift || true
jobs=${WD_JOBS:-2}
cache=${WD_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wd-cli-windows}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

# The Linux build's packages fix the versions of the libraries; the MinGW tools and Wine come on top.
bash "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine dpkg-dev \
  perl python3 unicode-data

# One line per package: the machine's own architecture when other architectures are installed too.
arch=$(dpkg --print-architecture)
query() {
  { dpkg-query -W -f="$1\n" "$2:$arch" 2>/dev/null || dpkg-query -W -f="$1\n" "$2"; } | head -n 1
}
curl_src=$(query '${source:Package}=${source:Version}' libcurl4-openssl-dev)
re2_src=$(query '${source:Package}=${source:Version}' libre2-dev)
utf8proc_src=$(query '${source:Package}=${source:Version}' libutf8proc-dev)
gtest_version=$(query '${Version}' libgtest-dev)
mingw_version=$(query '${Version}' g++-mingw-w64-x86-64-posix)
key="$curl_src,$re2_src,$utf8proc_src,googletest=$gtest_version,mingw=$mingw_version"
prefix="$cache/prefix-$(printf '%s' "$key" | sha256sum | cut -c1-16)"

build_prefix() {
  local work="$cache/work"
  rm -rf "$work" "$prefix.tmp"
  mkdir -p "$work" "$prefix.tmp"

  # Private apt state: deb-src twins of the machine's own deb sources.
  local apt="$cache/apt"
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^deb[[:space:]]+/deb-src /p' "$f" >>"$apt/sources.list"
  done
  local apt_opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  echo "Fetching the source packages: ${curl_src} ${re2_src} ${utf8proc_src}"
  apt-get "${apt_opts[@]}" update >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; exit 1; }
  (cd "$work" && apt-get "${apt_opts[@]}" source --only-source "$curl_src" "$re2_src" "$utf8proc_src" \
    >"$work/apt-source.log" 2>&1) || { cat "$work/apt-source.log"; exit 1; }
  local curl_dir re2_dir utf8proc_dir
  curl_dir=$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -1)
  re2_dir=$(find "$work" -maxdepth 1 -type d -name 're2-*' | head -1)
  utf8proc_dir=$(find "$work" -maxdepth 1 -type d -name 'utf8proc-*' | head -1)

  local cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix.tmp"
               -DWD_WINDOWS_PREFIX="$prefix.tmp" -DBUILD_SHARED_LIBS=OFF)
  local log="$work/build.log"
  step() { echo "  $1"; shift; "$@" >>"$log" 2>&1 || { tail -40 "$log"; echo "failed: see $log"; exit 1; }; }

  # RE2: Debian's source leaves out the generated Unicode tables; they are made again from the
  # Unicode data on this machine.
  step "RE2: Unicode tables" make -C "$re2_dir" REBUILD_TABLES=1 \
    re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc
  step "RE2: configure" cmake -S "$re2_dir" -B "$work/re2-build" "${cross[@]}" -DRE2_BUILD_TESTING=OFF
  step "RE2: build" cmake --build "$work/re2-build" -j "$jobs" --target install

  step "utf8proc: configure" cmake -S "$utf8proc_dir" -B "$work/utf8proc-build" "${cross[@]}" \
    -DUTF8PROC_INSTALL=ON -DUTF8PROC_ENABLE_TESTING=OFF
  step "utf8proc: build" cmake --build "$work/utf8proc-build" -j "$jobs" --target install

  # libcurl: HTTP and HTTPS only, TLS through Schannel and the Windows certificate store.
  step "curl: configure" cmake -S "$curl_dir" -B "$work/curl-build" "${cross[@]}" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_STATIC_CRT=OFF
  step "curl: build" cmake --build "$work/curl-build" -j "$jobs" --target install

  step "GoogleTest: configure" cmake -S /usr/src/googletest -B "$work/gtest-build" "${cross[@]}" \
    -Dgtest_disable_pthreads=OFF
  step "GoogleTest: build" cmake --build "$work/gtest-build" -j "$jobs" --target install

  # nlohmann-json is header-only: the Linux package's headers and CMake package serve as they are.
  mkdir -p "$prefix.tmp/include" "$prefix.tmp/share/cmake"
  cp -r /usr/include/nlohmann "$prefix.tmp/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix.tmp/share/cmake/"

  printf '%s\n' "$key" >"$prefix.tmp/wd-prefix-key"
  rm -rf "$prefix"
  mv "$prefix.tmp" "$prefix"
  rm -rf "$work"
}

if [ ! -f "$prefix/wd-prefix-key" ]; then
  echo "Building the Windows dependencies into $prefix ($key)"
  start=$SECONDS
  build_prefix
  echo "Dependencies built in $((SECONDS - start)) s"
else
  echo "Reusing the Windows dependencies in $prefix"
fi

$deps_only && { echo "$prefix"; exit 0; }

# Build tools and tests run under Wine: make its prefix once, before anything runs in parallel.
wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(command -v wine64 || command -v wine)
if [ ! -f "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  echo "Creating the Wine prefix ${WINEPREFIX:-$HOME/.wine}"
  WINEDEBUG=-all "$wine_loader" wineboot --init >/dev/null 2>&1 || true
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
e2e=()
if [ "${WD_WINDOWS_E2E:-1}" != 0 ]; then
  # The end-to-end tests, the fake service and the process runner are Linux programs: the Linux
  # build's e2e_tests drives wd-cli.exe under Wine (ctest in BUILD_DIR runs it).
  linux_build=${WD_LINUX_BUILD:-"$root/build"}
  e2e=(-DWD_LINUX_E2E_TESTS="$linux_build/tests/e2e_tests")
fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWD_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${e2e[@]}" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
if [ ${#e2e[@]} -gt 0 ]; then
  echo "Building the Linux end-to-end tests in $linux_build"
  bash "$root/scripts/build.sh" "$linux_build" e2e_tests fake-wendrel
fi
