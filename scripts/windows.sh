#!/usr/bin/env bash
# Builds the Windows program on Debian 12: tallyimport.exe for x86-64 and
# for 32-bit x86 (--x86_64 or --i686 for one of them), cross-compiled with mingw-w64, its
# C and C++ runtimes linked in. Installs the packages it needs first, as
# scripts/setup.sh does. The libraries that Debian has no Windows build of
# are built from Debian's own source packages, fetched with apt into the
# build tree (build/win-deps/) through a source list of its own: the
# machine's apt lists are not touched, and nothing is copied into the
# repository.
#
#   bash scripts/windows.sh [--x86_64 | --i686] [--tests]
#
# writes build/win64/src/app/tallyimport.exe and its installer,
# build/win64/tallyimport-VERSION-x64-setup.exe (build/win32/ and -x86- for
# i686: 32-bit ODBC drivers, such as the one for .mdb files, load only in a
# 32-bit program); --tests builds the x86-64 build's test programs too (run
# under Wine by scripts/wine-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arches=(x86_64 i686)
tests=OFF
for a in "$@"; do
  case "$a" in
    --x86_64) arches=(x86_64) ;;
    --i686) arches=(i686) ;;
    --tests) tests=ON ;;
    *) echo "windows.sh: unknown option $a" >&2; exit 2 ;;
  esac
done

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  # running the Windows programs here, and their installer (the manual as a
  # page, the demo database)
  wine64 wine nsis groff-base sqlite3
  # unpacking Debian's source packages; building them
  dpkg-dev cmake ninja-build
  # the tests: GoogleTest's sources are built for Windows as well
  googletest
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

deps=$root/build/win-deps
mkdir -p "$deps/apt/lists/partial" "$deps/src"

# apt with a source list of its own: Debian 12's deb-src, its lists kept in
# the build tree.
apt_private=(
  -o "Dir::Etc::sourcelist=$deps/apt/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$deps/apt/lists"
  -o "Dir::Cache::archives=$deps/apt/archives"
  -o "APT::Sandbox::User=root"
)
fetch_source() {  # fetch_source PACKAGE: unpacks it under $deps/src/PACKAGE-VERSION
  local package=$1
  if compgen -G "$deps/src/${package}-[0-9]*/" >/dev/null; then return; fi
  if [ ! -f "$deps/apt/updated" ]; then
    echo "deb-src http://deb.debian.org/debian bookworm main" >"$deps/apt/sources.list"
    mkdir -p "$deps/apt/archives/partial"
    apt-get "${apt_private[@]}" update -qq
    touch "$deps/apt/updated"
  fi
  (cd "$deps/src" && apt-get "${apt_private[@]}" source -qq "$package" >/dev/null)
}

# build_cmake_library SRC_DIR PREFIX ARCH [CMAKE_OPTIONS...]: the objects go
# under $deps, never beside the source: /usr/src/googletest is the machine's
# and is shared by every clone on it.
build_cmake_library() {
  local src=$1 prefix=$2 arch=$3
  shift 3
  local build
  build="$deps/objects/$(basename "$src")-$arch"
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTALLY_WIN_ARCH="$arch" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DTALLY_WIN_DEPS="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
}

# build_minizip SRC_DIR PREFIX ARCH: zlib's minizip (its reading side and
# Windows' file functions), against the zlib that Debian packages for mingw.
build_minizip() {
  local src=$1/contrib/minizip prefix=$2 arch=$3
  local objects="$1/minizip-$arch"
  mkdir -p "$objects" "$prefix/lib" "$prefix/include/minizip"
  for f in unzip ioapi iowin32; do
    "$arch-w64-mingw32-gcc-posix" -O2 -c "$src/$f.c" -o "$objects/$f.o"
  done
  "$arch-w64-mingw32-ar" rcs "$prefix/lib/libminizip.a" "$objects"/unzip.o "$objects"/ioapi.o "$objects"/iowin32.o
  cp "$src/unzip.h" "$src/ioapi.h" "$src/iowin32.h" "$prefix/include/minizip/"
}

# shellcheck source=scripts/windows-libs.sh
source "$root/scripts/windows-libs.sh"

fetch_source pugixml
fetch_source libxml2
fetch_source zlib
if [ "$tests" = ON ]; then fetch_source cpp-httplib; fi

for arch in "${arches[@]}"; do
  if [ "$arch" = x86_64 ]; then out=$root/build/win64; else out=$root/build/win32; fi
  arch_tests=OFF
  if [ "$arch" = x86_64 ]; then arch_tests=$tests; fi
  prefix=$deps/$arch
  if [ ! -f "$prefix/.pugixml" ]; then
    build_cmake_library "$(echo "$deps"/src/pugixml-[0-9]*/)" "$prefix" "$arch" -DPUGIXML_BUILD_TESTS=OFF
    touch "$prefix/.pugixml"
  fi
  # The strict XML parser the tests read the output files back with; the
  # workbooks' parts are parsed with it too.
  if [ ! -f "$prefix/.libxml2" ]; then
    build_cmake_library "$(echo "$deps"/src/libxml2-[0-9]*/)" "$prefix" "$arch" \
      -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
      -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
      -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_ICU=OFF
    touch "$prefix/.libxml2"
  fi
  # The ZIP archives of .xlsx and .ods workbooks.
  if [ ! -f "$prefix/.minizip" ]; then
    build_minizip "$(echo "$deps"/src/zlib-[0-9]*/)" "$prefix" "$arch"
    touch "$prefix/.minizip"
  fi
  build_workbook_libraries "$prefix" "$arch"
  # The tests' servers on loopback: cpp-httplib as its upstream ships it, one
  # header (Debian's package splits it into a library of this machine's).
  if [ "$arch_tests" = ON ] && [ ! -f "$prefix/.cpp-httplib" ]; then
    mkdir -p "$prefix/include"
    cp "$(echo "$deps"/src/cpp-httplib-[0-9]*/)httplib.h" "$prefix/include/"
    touch "$prefix/.cpp-httplib"
  fi
  if [ "$arch_tests" = ON ] && [ ! -f "$prefix/.googletest" ]; then
    build_cmake_library /usr/src/googletest "$prefix" "$arch" -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
    touch "$prefix/.googletest"
  fi
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTALLY_WIN_ARCH="$arch" \
    -DTALLY_WIN_DEPS="$prefix" -DTALLY_BUILD_TESTS="$arch_tests" -DTALLY_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out"
  echo "windows.sh: $out/src/app/tallyimport.exe"
  if [ "$arch" = x86_64 ]; then installer_arch=x64; else installer_arch=x86; fi
  echo "windows.sh: $(bash packaging/windows/installer.sh "$out/src/app/tallyimport.exe" "$installer_arch" "$out")"
done
