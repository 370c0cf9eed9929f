# shellcheck shell=bash
# The workbook libraries of the Windows build, sourced by scripts/windows.sh
# (which gives fetch_source, $deps and $root).
# shellcheck disable=SC2154
#
# .xls: FreeXL, from Debian's source package, compiled as it is against the
# platform's iconv and UTF-8 fopen (src/platform/windows_c/: Debian has no
# iconv for mingw; Windows' own code page tables make the conversions). The
# compound file around the workbook stream is read with Windows' own
# structured storage, so libgsf and the GLib it needs are not built.

# build_freexl PREFIX ARCH: libfreexl.a and freexl.h under PREFIX.
build_freexl() {
  local prefix=$1 arch=$2
  fetch_source freexl
  local src
  src=$(echo "$deps"/src/freexl-[0-9]*/)
  src=${src%/}
  local version=${src##*/freexl-}
  local objects="$src/build-$arch"
  mkdir -p "$objects" "$prefix/lib" "$prefix/include"
  echo "#define VERSION \"$version\"" >"$objects/config.h"
  "$arch-w64-mingw32-gcc-posix" -O2 -I"$objects" -I"$src/headers" -I"$root/src/platform/windows_c" \
    -include utf8_fopen.h -c "$src/src/freexl.c" -o "$objects/freexl.o"
  rm -f "$prefix/lib/libfreexl.a"
  "$arch-w64-mingw32-ar" rcs "$prefix/lib/libfreexl.a" "$objects/freexl.o"
  cp "$src/headers/freexl.h" "$prefix/include/"
}

# build_workbook_libraries PREFIX ARCH: each library once.
build_workbook_libraries() {
  local prefix=$1 arch=$2
  if [ ! -f "$prefix/.freexl" ]; then
    build_freexl "$prefix" "$arch"
    touch "$prefix/.freexl"
  fi
}
