#!/usr/bin/env bash
# The day-book benchmark: makes databases of the given numbers of sales bills
# (5 lines and 3 sundries each, a quarter as many purchase bills) and times
# the day-book run and the command line's whole run (its check of the file
# included) against its two floors, with the peak memory of each: the same
# rows read through SQLite's own C API, each per-bill query prepared once and
# its key bound, writing the same bytes; and those bytes written alone (see
# bench/daybook_bench.cpp). Then the window's day-book run (on Qt's offscreen platform)
# is timed beside the command line's run of the same range, in turns, with
# the ratio of each pair (WINDOW=0 leaves it out). Then `send` of the
# largest size's day-book file to the Tally stand-in of the tests: vouchers
# per second on one connection and with one per request, what the read-back
# adds, the second run of the file, and the peak memory of the program's
# send (SEND=0 leaves it out). Then `reconcile` of the largest size against
# the stand-in holding its whole day-book file, timed against the day-book
# run and the monthly exports, with its peak memory (RECONCILE=0 leaves it
# out). Then the largest size's day-book run from the
# PostgreSQL and MariaDB servers of the tests, directly and behind a proxy on
# loopback that delays 0, 0.5 and 1 ms a round trip (bench/server_bench.py;
# SERVERS=0 leaves it out, EACH=1 adds the reading per bill). Then the
# default reading against the reading per bill from SQLite, PostgreSQL and
# MariaDB on a database whose billsundry and voucher_c keys are not named id,
# at the largest size with a quarter as many receipts, payments and journals
# (KEYS=0 leaves it out). Then the peak memory of `push` on workbooks made to
# exhaust it: a ZIP bomb, a huge cell, a million rows, a one-line CSV of
# 100 MB (bench/workbook_bench.py, made in the build folder, never kept;
# WORKBOOKS=0 leaves it out). Then `check` of each size's day-book
# file: its time and peak memory (CHECK=0 leaves it out). Then the master run
# (MASTERS=0 leaves it out). With WINE=1, last, the Windows build under Wine
# against the Linux build (bench/windows_bench.sh, on the smallest size and
# 100,000 customers and parts) and the installer's size. SETUP=0 leaves out
# scripts/setup.sh where the packages are known to be there. Not a test: the figures are printed, nothing is
# asserted.
#
#   bash bench/run.sh                  10,000, 100,000 and 300,000 sales bills
#                                      (12,500, 125,000 and 375,000 bills)
#   bash bench/run.sh 50000 200000     other sizes
#   BUILD=build/mine bash bench/run.sh another build folder (default build/bench)
#   REPEAT=9 bash bench/run.sh         floor/run pairs per size (default 5); the
#                                      median of their ratios is the figure to trust
#                                      on a machine whose speed drifts
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${SETUP:-1}" = 0 ] || bash scripts/setup.sh
build=${BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target daybook_bench tallyimport window_run send_bench reconcile_bench >/dev/null
data="$build/bench-data"
mkdir -p "$data"

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 300000)
for n in "${sizes[@]}"; do
  db="$data/sales-$n.db"
  [ -f "$db" ] || python3 bench/make_db.py "$db" --sales "$n" --lines 5 --sundries 3
  echo "== day-book run, $n sales bills"
  "$build/bench/daybook_bench" --connect "Driver=SQLite3;Database=$PWD/$db" --db "$PWD/$db" \
    --from 01/04/25 --to 31/03/26 --repeat "${REPEAT:-5}" --program "$build/src/app/tallyimport"
  if [ "${WINDOW:-1}" = 1 ]; then
    echo "== the same run in the window and on the command line, $n sales bills"
    python3 bench/window_pairs.py "$build" "Driver=SQLite3;Database=$PWD/$db" "${REPEAT:-5}"
  fi
done

# A size's day-book file (the largest by default), for send and check.
daybook_file() {
  n=${1:-${sizes[-1]}}
  files="$data/files-$n"
  if [ ! -f "$files/Transaction.xml" ]; then
    mkdir -p "$files"
    "$build/src/app/tallyimport" daybook --from 01/04/25 --to 31/03/26 \
      --connect "Driver=SQLite3;Database=$PWD/$data/sales-$n.db" --out "$files" >/dev/null 2>&1 || true
  fi
}

if [ "${SEND:-1}" = 1 ]; then
  daybook_file
  echo "== send to the Tally stand-in, $n sales bills"
  "$build/bench/send_bench" --file "$files/Transaction.xml" --program "$build/src/app/tallyimport" \
    --repeat "${REPEAT:-3}"
fi

if [ "${RECONCILE:-1}" = 1 ]; then
  n=${sizes[-1]}
  echo "== reconcile against the Tally stand-in holding the whole day-book file, $n sales bills"
  "$build/bench/reconcile_bench" --connect "Driver=SQLite3;Database=$PWD/$data/sales-$n.db" \
    --from 01/04/25 --to 31/03/26 --program "$build/src/app/tallyimport"
fi

if [ "${SERVERS:-1}" = 1 ]; then
  n=${sizes[-1]}
  echo "== the day-book run from PostgreSQL and MariaDB, directly and behind a delaying proxy, $n sales bills"
  python3 bench/server_bench.py "$build" "$data/sales-$n.db" "$PWD/$build/bench-servers" \
    --repeat "${REPEAT:-3}" ${EACH:+--each}
  bash scripts/test-servers.sh stop-all "$PWD/$build/bench-servers" >/dev/null
fi

if [ "${KEYS:-1}" = 1 ]; then
  n=${sizes[-1]}
  db="$data/sales-$n-other-keys.db"
  [ -f "$db" ] || python3 bench/make_db.py "$db" --sales "$n" --lines 5 --sundries 3 \
    --vouchers "$((n / 4))" --other-keys
  echo "== the default reading against the reading per record, keys not named id, $n sales bills"
  python3 bench/server_bench.py "$build" "$db" "$PWD/$build/bench-servers" \
    --repeat "${REPEAT:-3}" --pairs --other-keys
  bash scripts/test-servers.sh stop-all "$PWD/$build/bench-servers" >/dev/null
fi

if [ "${WORKBOOKS:-1}" = 1 ]; then
  echo "== push: peak memory on workbooks made to exhaust it"
  python3 bench/workbook_bench.py "$build" "$data/workbooks"
fi

if [ "${CHECK:-1}" = 1 ]; then
  for n in "${sizes[@]}"; do
    daybook_file "$n"
    echo "== check of the day-book file, $n sales bills ($(du -m "$files/Transaction.xml" | cut -f1) MB), best of ${REPEAT:-3}"
    for _ in $(seq "${REPEAT:-3}"); do
      { /usr/bin/time -f '%e %U %S %M' "$build/src/app/tallyimport" check \
        --transactions "$files/Transaction.xml" 2>&1 >/dev/null || true; } | tail -1
    done | sort -n | head -1 |
      awk '{printf "check: %.2f s (cpu %.2f s), peak %.1f MiB\n", $1, $2 + $3, $4 / 1024}'
  done
fi

if [ "${MASTERS:-1}" = 1 ]; then
  db="$data/masters-100000.db"
  [ -f "$db" ] || python3 bench/make_db.py "$db" --sales 0 --purchases 0 --customers 100000 --parts 100000
  echo "== master run, 100000 customers and 100000 parts"
  "$build/bench/daybook_bench" --connect "Driver=SQLite3;Database=$PWD/$db" --db "$PWD/$db" --masters \
    --repeat "${REPEAT:-3}" --program "$build/src/app/tallyimport"
fi

if [ "${WINE:-0}" = 1 ]; then
  LINUX=$build bash bench/windows_bench.sh "${sizes[0]}" 100000
  for f in build/win64/*setup.exe; do
    if [ -f "$f" ]; then echo "installer $(basename "$f"): $(du -k "$f" | cut -f1) KiB"; fi
  done
fi
