#!/usr/bin/env bash
# Loads the demo schema and data into a database on a PostgreSQL or MariaDB
# server, for a trial of the program on a server before its own data.
#
#   load-demo.sh postgresql CONNINFO       CONNINFO as psql takes it:
#                                          "host=db.local dbname=books user=tally"
#   load-demo.sh mariadb OPTION... DATABASE  as the mariadb client takes them:
#                                          --host=db.local --user=tally -p books
#
# The database must exist and hold none of the program's tables; it is made
# the way the program reads names in SQLite's order:
#   PostgreSQL: create database books encoding 'UTF8' lc_collate 'C' lc_ctype 'C' template template0;
#   MariaDB:    create database books character set utf8mb4 collate utf8mb4_nopad_bin;
# Everything is loaded in one transaction on PostgreSQL; on MariaDB, whose
# table definitions end any transaction, a failure leaves what was loaded
# before it. Needs psql (postgresql-client) or mariadb (mariadb-client).
set -euo pipefail

die() {
  echo "load-demo: $*" >&2
  exit 2
}

[ $# -ge 2 ] || die "usage: load-demo.sh postgresql CONNINFO | mariadb OPTION... DATABASE"
engine=$1
shift
demo="$(cd "$(dirname "$0")/../demo" && pwd)"

case "$engine" in
  postgresql)
    command -v psql > /dev/null || die "psql is not installed (Debian: apt install postgresql-client)"
    [ $# -eq 1 ] || die "postgresql takes one CONNINFO, in quotes: \"host=db.local dbname=books user=tally\""
    cat "$demo/schema-postgresql.sql" "$demo/demo.sql" |
      psql --quiet --no-psqlrc --single-transaction -v ON_ERROR_STOP=1 --dbname="$1" > /dev/null
    ;;
  mariadb)
    command -v mariadb > /dev/null || die "mariadb is not installed (Debian: apt install mariadb-client)"
    # The demo's texts hold no backslash escapes: a backslash is a backslash.
    { echo "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES');"
      cat "$demo/schema-mariadb.sql" "$demo/demo.sql"; } |
      mariadb --default-character-set=utf8mb4 --batch "$@"
    ;;
  *)
    die "the engine is postgresql or mariadb, not \"$engine\""
    ;;
esac
echo "Loaded the demo schema and data ($engine)."
