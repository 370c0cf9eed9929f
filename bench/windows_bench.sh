#!/usr/bin/env bash
# The Windows program under Wine against the Linux program, on the same
# SQLite database through the same SQLite ODBC driver (Wine's odbc32 hands
# the calls to unixODBC): the day-book run of a year and the master run,
# timed in turns, with the median of each program's times and their ratio
# (Windows over Linux). Not a test: the figures are printed, nothing is
# asserted. Wine's own start (a second or so, the same for every run of a
# program) is timed as well, on `--version`, and left out of a second ratio.
#
#   bash bench/windows_bench.sh              10,000 sales bills; 20,000 customers and parts
#   bash bench/windows_bench.sh 50000 100000 other sizes
#   REPEAT=7 bash bench/windows_bench.sh     runs of each program (default 5)
#   LINUX=build/mine bash bench/windows_bench.sh   the Linux build (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sales=${1:-10000}
masters=${2:-20000}
repeat=${REPEAT:-5}
linux_build=${LINUX:-build/release}

[ "${SETUP:-1}" = 0 ] || bash scripts/setup.sh
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" --target tallyimport >/dev/null
bash scripts/windows.sh --x86_64 >/dev/null
export WINEPREFIX=$root/build/wine-prefix WINEDEBUG=-all
wine wineboot --init >/dev/null 2>&1 || true

linux=$root/$linux_build/src/app/tallyimport
windows=$root/build/win64/src/app/tallyimport.exe
data=$root/build/win64/bench-data
mkdir -p "$data"
# The drivers as the tests set them up, and no data source of the user's.
odbc=$data/odbc
mkdir -p "$odbc"
printf '[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n' >"$odbc/odbcinst.ini"
: >"$odbc/odbc.ini"
export ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini

daybook_db=$data/sales-$sales.db
masters_db=$data/masters-$masters.db
[ -f "$daybook_db" ] || python3 bench/make_db.py "$daybook_db" --sales "$sales" --lines 5 --sundries 3
[ -f "$masters_db" ] || python3 bench/make_db.py "$masters_db" --sales 0 --purchases 0 \
  --customers "$masters" --parts "$masters"

seconds() {  # seconds COMMAND...: the wall time of one run, whatever its status
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -n | awk '{a[NR]=$1} END {printf "%.3f", (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# time_pair NAME ARGS...: the two programs in turns, repeat times each.
time_pair() {
  local name=$1
  shift
  local l=() w=() s=()
  mkdir -p "$data/out-linux" "$data/out-windows"
  for _ in $(seq "$repeat"); do
    l+=("$(seconds "$linux" "$@" --out "$data/out-linux")")
    w+=("$(seconds wine "$windows" "$@" --out "$data/out-windows")")
    s+=("$(seconds wine "$windows" --version)")
  done
  local lm wm sm
  lm=$(printf '%s\n' "${l[@]}" | median)
  wm=$(printf '%s\n' "${w[@]}" | median)
  sm=$(printf '%s\n' "${s[@]}" | median)
  cmp -s "$data/out-linux/$file" "$data/out-windows/$file" && same="the same file" || same="FILES DIFFER"
  printf '%-34s Linux %7.3f s  Windows %7.3f s  ratio %5.2f  (Wine start %.3f s; ratio without it %5.2f)  %s\n' \
    "$name" "$lm" "$wm" "$(echo "$wm / $lm" | bc -l)" "$sm" "$(echo "($wm - $sm) / $lm" | bc -l)" "$same"
}

echo "== the Windows program under Wine against the Linux program, median of $repeat runs each"
file=Transaction.xml
time_pair "day-book run, $sales sales bills" daybook --from 01/04/25 --to 31/03/26 \
  --connect "Driver=SQLite3;Database=$daybook_db"
file=Master.xml
time_pair "master run, $masters customers+parts" masters --connect "Driver=SQLite3;Database=$masters_db"
