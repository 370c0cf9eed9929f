#!/usr/bin/env bash
# Sets up everything, builds, makes the demo database and runs the master run
# and the day-book run for April 2026 on it. The files land in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target tallyimport

mkdir -p out/demo
rm -f out/demo/demo.db
sqlite3 out/demo/demo.db < demo/schema.sql
sqlite3 out/demo/demo.db < demo/demo.sql
connect="Driver=SQLite3;Database=$PWD/out/demo/demo.db"

build/release/src/app/tallyimport masters --connect "$connect" --out out/demo
# Status 3: the check of both files names the ledgers that the demo's
# vouchers use and Tally must have before the import (taxes, the bank).
build/release/src/app/tallyimport daybook --from 01/04/26 --to 30/04/26 --connect "$connect" --out out/demo ||
  [ $? -eq 3 ]
