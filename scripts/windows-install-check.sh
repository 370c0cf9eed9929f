#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, in a Wine prefix of its
# own, as a user of Windows would, and runs what was installed: the
# program's --version, the demo's master and day-book runs on the installed
# demo database (compared byte for byte with the Linux program's files, when
# it is given), the Start-menu entries and the manual page; then uninstalls
# it silently and finds nothing left.
#   bash scripts/windows-install-check.sh INSTALLER [LINUX_PROGRAM]
# The installed program reaches the SQLite ODBC driver of this machine
# through Wine's odbc32 (ODBCSYSINI as the tests set it, or the machine's).
set -euo pipefail
cd "$(dirname "$0")/.."

installer=$(realpath "$1")
linux_program=${2:+$(realpath "$2")}
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyimport-wine-install.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "windows install check: $*" >&2; exit 1; }
started=$(date +%s)

# An installer's own windows are not shown (/S), but Wine wants a display.
run() { xvfb-run -a sh -c '"$@"; status=$?; wineserver -w; exit $status' sh "$@"; }
wineboot_out=$(run wine wineboot --init 2>&1) || fail "wineboot failed: $wineboot_out"

run wine "$installer" /S || fail "the silent install failed"
folder="$WINEPREFIX/drive_c/Program Files/Tally Import"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tally Import"
for f in tallyimport.exe tallyimport.html README.txt copyright.txt demo/demo.db uninstall.exe; do
  [ -s "$folder/$f" ] || fail "the installer did not install $f"
done
for f in "Tally Import.lnk" "Tally Import Manual.lnk" "Uninstall Tally Import.lnk"; do
  [ -s "$menu/$f" ] || fail "the Start menu has no entry $f"
done
program='C:\Program Files\Tally Import\tallyimport.exe'

version=$(wine "$program" --version | tr -d '\r')
[ "$version" = "tallyimport $(sed -n 's/^project(tallyimport VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  fail "--version printed \"$version\""
grep -qF "$version" "$folder/tallyimport.html" || fail "the manual page does not carry $version"
grep -q "<b>EXIT STATUS</b>" "$folder/tallyimport.html" || fail "the manual page has no EXIT STATUS"

# The demo, on the installed database.
connect="Driver=SQLite3;Database=$folder/demo/demo.db"
mkdir -p "$work/windows" "$work/linux"
wine "$program" masters --connect "$connect" --out "Z:$work/windows" >"$work/masters.out" 2>&1 ||
  fail "the installed program's master run failed: $(cat "$work/masters.out")"
status=0
wine "$program" daybook --from 01/04/26 --to 30/04/26 --connect "$connect" --out "Z:$work/windows" \
  >"$work/daybook.out" 2>&1 || status=$?
# 3: the check names the ledgers the demo's vouchers use that Tally must have.
[ "$status" -eq 3 ] || fail "the installed program's day-book run ended with $status: $(cat "$work/daybook.out")"
for f in Master.xml Transaction.xml; do [ -s "$work/windows/$f" ] || fail "the demo wrote no $f"; done
if [ -n "$linux_program" ]; then
  "$linux_program" masters --connect "$connect" --out "$work/linux" >/dev/null 2>&1
  "$linux_program" daybook --from 01/04/26 --to 30/04/26 --connect "$connect" --out "$work/linux" >/dev/null 2>&1 ||
    true
  for f in Master.xml Transaction.xml; do
    cmp -s "$work/windows/$f" "$work/linux/$f" || fail "the Windows program's $f is not the Linux program's"
  done
fi

run wine "$folder/uninstall.exe" /S || fail "the silent uninstall failed"
[ ! -e "$folder" ] || fail "the uninstaller left $(ls -A "$folder")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start menu's entries"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tallyimport' >/dev/null 2>&1; then
  fail "the uninstaller left its registry key"
fi
echo "windows install check: $(basename "$installer") ($(stat -c %s "$installer") bytes) installs, runs the demo" \
  "and uninstalls, in $(($(date +%s) - started)) s"
