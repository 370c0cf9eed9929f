#!/usr/bin/env bash
# The Windows program's tests under Wine, on this machine's SQLite ODBC
# driver (Wine's odbc32 hands the calls to unixODBC, which reads the tests'
# own ODBC set-up through ODBCSYSINI and ODBCINI) and the Tally stand-in on
# loopback. After the Linux build (its folder the first argument, default
# build/release):
#  1. the tests cross-built with the program (scripts/windows.sh --tests),
#     run under Wine: the platform's seams with names in Hindi and with the
#     rupee sign, the texts and dates, the database module on SQLite files
#     (connection texts, dialects, result sets), the master run's file
#     against its golden file, the import file reader, the check of files
#     and of the runs' files, and WinHTTP against the Tally stand-in and the
#     servers on loopback in the tests' own process (Tally's replies, the
#     collections, companies, check --tally, send, reconcile);
#  2. the Linux tests' cases of the commands that talk with Tally (companies,
#     check --tally, send, push) and of the workbooks the push reads (.xlsx,
#     .ods and .csv; the helper process that reads them), run on the Windows
#     program against the stand-in;
#  3. the demo's Master.xml and Transaction.xml written by the Windows
#     program into a folder named in Hindi, byte for byte the Linux
#     program's;
#  4. the installer installed silently in a Wine prefix of its own, the
#     installed program's demo byte for byte the Linux program's, and the
#     uninstaller (scripts/windows-install-check.sh);
#  5. Ctrl-C in the middle of a run: the temporary file goes, the previous
#     file stays.
# The Win32 windows' tests (1.) run on a virtual display with a window
# manager (tests/app/win32).
# Left out: the tests that start PostgreSQL and MariaDB servers, the Qt
# windows, and those that need POSIX of their own (fork, signals, limits on
# the process).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=${1:-build/release}
jobs=$(nproc)
started=$(date +%s)

export WINEPREFIX=$root/build/wine-prefix WINEDEBUG=-all
bash scripts/windows.sh --x86_64 --tests >/dev/null
win=$root/build/win64
exe=$win/src/app/tallyimport.exe
wine wineboot --init >/dev/null 2>&1 || true

# The cases that differ on Windows, each for a reason of its own:
#  - the count of connections: on Windows each request has one of its own.
differ='^(SendToTally\.AFileSentTwiceIsBookedOnce|TallyLink\.ReadsOnOneConnectionOrOnePerRequest)$'
# In the Windows build's own tests, also those whose .xls fixture is written
# by Python's xlwt, which a test process under Wine cannot start (the same
# cases run on the Windows program from the Linux tests below).
xlwt='^(CompaniesCommand\.TallyNotRunningIsToldAsTheWindowTellsIt|PushCommand\.NamesTheCompanyInEveryRequest)$'

echo "== the Windows build's tests under Wine"
ctest --test-dir "$win" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" -E "$differ|$xlwt"

echo "== the commands that talk with Tally and the workbooks, on the Windows program"
TALLY_PROGRAM_UNDER_TEST=$root/tests/wine/tallyimport-wine TALLY_WINDOWS_PROGRAM=$exe \
  ctest --test-dir "$linux" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" \
  -R '^(CompaniesCommand|SendToTally|CheckWithTally|SendCommand|PushCommand|PushToTally|WorkbookFormats|WorkbookBounds|WorkbookHelper)\.' \
  -E "$differ"

odbc=$root/$linux/tests/odbc
export ODBCSYSINI=$odbc ODBCINI=$odbc/user-odbc.ini
scratch=$(mktemp -d /tmp/tallyimport-wine-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
sqlite3 "$scratch/demo.db" <demo/schema.sql
sqlite3 "$scratch/demo.db" <demo/demo.sql
connect="Driver=SQLite3;Database=$scratch/demo.db"

echo "== the demo's files from the Windows program, in a folder named in Hindi"
company="$scratch/हिन्दी कंपनी ₹"
mkdir -p "$scratch/linux" "$company"
for run in "masters" "daybook --from 01/04/26 --to 30/04/26"; do
  # shellcheck disable=SC2086
  "$linux/src/app/tallyimport" $run --connect "$connect" --out "$scratch/linux" >/dev/null || [ $? -eq 3 ]
  # shellcheck disable=SC2086
  wine "$exe" $run --connect "$connect" --out "$company" >/dev/null || [ $? -eq 3 ]
done
for f in Master.xml Transaction.xml; do
  cmp "$scratch/linux/$f" "$company/$f"
done
echo "the same bytes as the Linux program's"

echo "== the installer: installed silently, the installed program's demo, uninstalled"
bash scripts/windows-install-check.sh "$win"/tallyimport-*-x64-setup.exe "$linux/src/app/tallyimport"

echo "== Ctrl-C in the middle of a run"
# A master run of some seconds: 200,000 customers and as many parts.
python3 bench/make_db.py "$scratch/large.db" --sales 0 --purchases 0 --customers 200000 --parts 200000 >/dev/null
# Wine turns SIGINT into Ctrl-C by starting the handler's thread from its
# signal handler; a signal that lands while the program is inside the host's
# ODBC driver can leave the process waiting for good. Such a try is ended
# and made again, up to three times; the key is sent once the file is being
# written, when the run is mostly in its own code.
ctrl_c() {  # ctrl_c TRY: 0 when the program ended as it should, 2 when Wine hung
  local held="$scratch/held-$1" run status=0
  mkdir "$held"
  printf 'the previous file\r\n' >"$held/Master.xml"
  wine "$exe" masters --connect "Driver=SQLite3;Database=$scratch/large.db" --out "$held" >"$scratch/ctrl-c.out" 2>&1 &
  run=$!
  for _ in $(seq 200); do
    [ -n "$(find "$held" -name '.Master.xml.??????' -size +64k 2>/dev/null)" ] && break
    sleep 0.1
  done
  compgen -G "$held/.Master.xml.??????" >/dev/null || { echo "the run made no temporary file" >&2; exit 1; }
  kill -INT "$run"
  for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$run" 2>/dev/null; then
    kill -KILL "$run"
    wait "$run" 2>/dev/null || true
    return 2
  fi
  wait "$run" || status=$?
  if [ "$status" -eq 0 ] || compgen -G "$held/.Master.xml.??????" >/dev/null ||
    [ "$(cat "$held/Master.xml")" != $'the previous file\r' ]; then
    echo "Ctrl-C: status $status, and the folder holds:" >&2
    ls -la "$held" >&2
    cat "$scratch/ctrl-c.out" >&2
    exit 1
  fi
  echo "the temporary file is gone, the previous file kept (status $status)"
}
for try in 1 2 3; do
  outcome=0
  ctrl_c "$try" || outcome=$?
  [ "$outcome" -eq 0 ] && break
  echo "Ctrl-C, try $try: Wine did not deliver the key; trying again" >&2
  [ "$try" -eq 3 ] && { echo "Ctrl-C: Wine hung the program three times" >&2; exit 1; }
done

echo "wine stage: $(($(date +%s) - started)) s"
