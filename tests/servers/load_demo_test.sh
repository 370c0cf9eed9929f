#!/usr/bin/env bash
# scripts/load-demo.sh against the test servers: the demo loaded into a new
# database on each gives the same Master.xml and Transaction.xml as the demo
# in SQLite.
#
#   load_demo_test.sh STATE SOURCE_DIR TALLYIMPORT
set -euo pipefail
state=$1 source=$2 program=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tallyimport-load-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "load-demo test: $*" >&2; exit 1; }

run() {  # run NAME CONNECT: both runs of the demo's April into $work/NAME
  mkdir -p "$work/$1"
  "$program" masters --connect "$2" --out "$work/$1" > "$work/$1/masters.out" 2>&1 ||
    fail "$1: the master run failed: $(cat "$work/$1/masters.out")"
  # Status 3: the check names the ledgers the demo leaves to Tally.
  local status=0
  "$program" daybook --from 01/04/26 --to 30/04/26 --connect "$2" --out "$work/$1" \
    > "$work/$1/daybook.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "$1: the day-book run failed: $(cat "$work/$1/daybook.out")"
}

sqlite3 "$work/demo.db" < "$source/demo/schema.sql"
sqlite3 "$work/demo.db" < "$source/demo/demo.sql"
run sqlite "Driver=SQLite3;Database=$work/demo.db"

db="load_demo_$$"
port() { sed 's/.*;Port=\([0-9]*\).*/\1/' "$state/$1/admin"; }

pg="host=127.0.0.1 port=$(port postgresql) user=tally"
psql -q "$pg dbname=postgres" -c "create database $db encoding 'UTF8' lc_collate 'C' lc_ctype 'C' template template0"
trap 'psql -q "$pg dbname=postgres" -c "drop database if exists $db" || true; rm -rf "$work"' EXIT
[ "$(bash "$source/scripts/load-demo.sh" postgresql "$pg dbname=$db")" = "Loaded the demo schema and data (postgresql)." ] ||
  fail "postgresql: the script did not say it loaded the demo"
run postgresql "$(cat "$state/postgresql/connect");Database=$db"

my=(--host=127.0.0.1 "--port=$(port mariadb)" --user=tally)
mariadb "${my[@]}" -e "create database $db character set utf8mb4 collate utf8mb4_nopad_bin"
trap 'psql -q "$pg dbname=postgres" -c "drop database if exists $db" || true
      mariadb "${my[@]}" -e "drop database if exists $db" || true; rm -rf "$work"' EXIT
bash "$source/scripts/load-demo.sh" mariadb "${my[@]}" "$db" > /dev/null
run mariadb "$(cat "$state/mariadb/connect");Database=$db"

for engine in postgresql mariadb; do
  for file in Master.xml Transaction.xml; do
    cmp -s "$work/sqlite/$file" "$work/$engine/$file" || fail "$engine: $file differs from SQLite's"
  done
done
# A second load into the same database is refused by the server, not taken twice.
if bash "$source/scripts/load-demo.sh" postgresql "$pg dbname=$db" > /dev/null 2>&1; then
  fail "postgresql: the demo was loaded twice"
fi
[ "$(psql -qtA "$pg dbname=$db" -c "select count(*) from sundrymaster where percentage")" = 3 ] ||
  fail "postgresql: the sundries' percentage flags are not as loaded"
echo "load-demo test: the demo loaded into PostgreSQL and MariaDB gives SQLite's files"
