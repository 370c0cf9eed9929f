#!/usr/bin/env bash
# Builds the Windows installer of a cross-built tallyimport.exe:
#   bash packaging/windows/installer.sh EXE ARCH OUT_DIR
# ARCH is x64 or x86. Writes OUT_DIR/tallyimport-VERSION-ARCH-setup.exe and
# prints its path. Needs makensis (nsis), groff, perl, sqlite3 and
# mingw-w64's strip, which scripts/windows.sh installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exe="$1" arch="$2" out="$3"
case "$arch" in x64 | x86) ;; *) echo "installer.sh: ARCH is x64 or x86, not $arch" >&2; exit 2 ;; esac
version="$(sed -n 's/^project(tallyimport VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "installer.sh: no version in CMakeLists.txt's project() line" >&2; exit 1; }

mkdir -p "$out"
out="$(cd "$out" && pwd)"
stage="$out/installer-$arch"
rm -rf "$stage"
mkdir -p "$stage/demo"
# The program without its debugging sections (the build keeps them).
if [ "$arch" = x64 ]; then strip=x86_64-w64-mingw32-strip; else strip=i686-w64-mingw32-strip; fi
"$strip" -o "$stage/tallyimport.exe" "$exe"

# The manual page as a web page: the page as man shows it, its bold and
# italics kept.
{
  printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
  printf '<title>tallyimport(1): the manual of tallyimport %s</title>\n' "$version"
  printf '<style>body { margin: 2em; } pre { font-family: Consolas, "Courier New", monospace; font-size: 10pt; }</style>\n'
  printf '</head>\n<body>\n<pre>\n'
  sed "s/@PROJECT_VERSION@/$version/" "$root/docs/tallyimport.1" |
    LC_ALL=C.UTF-8 groff -man -Tutf8 -P-c -rLL=78n 2>/dev/null |
    perl -CSD -pe 's/_\x08(.)/\x01$1\x02/g; s/(.)\x08\1/\x03$1\x04/g;
                   s/&/&amp;/g; s/</&lt;/g; s/>/&gt;/g;
                   s/\x02( *)\x01/$1/g; s/\x04( *)\x03/$1/g;
                   s/\x01/<i>/g; s/\x02/<\/i>/g; s/\x03/<b>/g; s/\x04/<\/b>/g'
  printf '</pre>\n</body>\n</html>\n'
} >"$stage/tallyimport.html"

# The README and the copyright file with Windows' line ends.
sed 's/$/\r/' "$root/README.md" >"$stage/README.txt"
sed 's/$/\r/' "$root/data/copyright" >"$stage/copyright.txt"

# The demo database, as scripts/demo.sh makes it.
sqlite3 "$stage/demo/demo.db" <"$root/demo/schema.sql"
sqlite3 "$stage/demo/demo.db" <"$root/demo/demo.sql"

installer="$out/tallyimport-$version-$arch-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DARCH="$arch" -DSTAGE="$stage" -DOUTFILE="$installer" \
  "$root/packaging/windows/tallyimport.nsi" >&2
echo "$installer"
