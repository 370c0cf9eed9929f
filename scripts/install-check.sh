#!/usr/bin/env bash
# Installs the release build into a temporary prefix, as `cmake --install`
# does for a user, and runs what was installed: the program's --version and
# --help, the demo's master run, the manual page read by man, the desktop
# entry and the bash completion; then builds the Debian package and reads
# its dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyimport-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/tallyimport"
fail() { echo "install check: $*" >&2; exit 1; }

version=$("$program" --version)
[[ "$version" =~ ^tallyimport\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed \"$version\""
help=$("$program" --help)
[[ "$help" == "Usage: tallyimport COMMAND"* ]] || fail "--help does not say the usage"

sqlite3 "$work/demo.db" < demo/schema.sql
sqlite3 "$work/demo.db" < demo/demo.sql
(cd "$work" && "$program" masters --connect "Driver=SQLite3;Database=$work/demo.db" >"$work/masters.out" 2>/dev/null) ||
  fail "the installed program's master run failed: $(cat "$work/masters.out")"
[ -s "$work/Master.xml" ] || fail "the master run wrote no Master.xml"

man_page="$prefix/share/man/man1/tallyimport.1.gz"
gzip -t "$man_page" || fail "the manual page is not compressed: $man_page"
warnings=$(MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >"$work/man.txt") || fail "man cannot read $man_page"
[ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
grep -q "^EXIT STATUS" "$work/man.txt" || fail "the manual page has no EXIT STATUS"
grep -qF "$version" "$work/man.txt" || fail "the manual page does not carry $version"

desktop="$prefix/share/applications/tallyimport.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
  [ -s "$prefix/share/icons/hicolor/48x48/apps/tallyimport.png" ] || fail "the desktop entry's icon is missing"
fi
bash -n "$prefix/share/bash-completion/completions/tallyimport" || fail "the bash completion does not parse"
[ -f "$prefix/share/doc/tallyimport/README.md" ] || fail "the README is not installed"
grep -q "^Copyright: " "$prefix/share/doc/tallyimport/copyright" || fail "the copyright file is not installed"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.out" 2>&1) || fail "cpack failed: $(cat "$work/cpack.out")"
deb=$(ls "$work"/package/tallyimport_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libodbc2 libfreexl1 libcurl4; do
  [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib: $depends"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *"bash-completion"* ]] || fail "the package does not recommend bash-completion"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tallyimport ./usr/share/man/man1/tallyimport.1.gz ./usr/share/doc/tallyimport/copyright; do
  [[ "$contents" == *" $file"* ]] || fail "the package holds no $file"
done

echo "install check: $version installed and run; $(basename "$deb") depends on: $depends"
