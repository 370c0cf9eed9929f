#!/usr/bin/env bash
# Starts and stops the database servers that the server tests read from: a
# PostgreSQL and a MariaDB of their own, listening on loopback only, on free
# ports, with their data under STATE (normally the build tree).
#
#   test-servers.sh start ENGINE STATE     ENGINE is postgresql or mariadb
#   test-servers.sh stop ENGINE STATE
#   test-servers.sh start-all STATE        both engines, for the test fixture
#   test-servers.sh stop-all STATE
#   test-servers.sh freeze|thaw ENGINE STATE   stop/continue the server's processes
#
# A started engine leaves in STATE/ENGINE/:
#   connect  the ODBC connection text the program is given (read-only session),
#            without the Database= part
#   admin    the same for loading fixtures (may write)
#   log      the server's log
# Both servers refuse to run as root; as root they run as the user "nobody".
set -euo pipefail

die() {
  echo "test-servers: $*" >&2
  exit 1
}

[ $# -ge 2 ] || die "usage: test-servers.sh start|stop|freeze|thaw ENGINE STATE | start-all|stop-all STATE"

# setpriv runs the command in its own process (runuser would stay as its
# parent and stop with it when a test freezes the server).
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

# Whether a process is there and has not ended (a zombie has ended).
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2> /dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/postgres" ]; then
      echo "$d"
      return
    fi
  done
  die "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres); run scripts/setup.sh"
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  local p
  for _ in $(seq 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  die "no free port found on 127.0.0.1"
}

# A folder the server's user can own and write. The build tree when that user
# can reach it, otherwise a private folder under /tmp (recorded in $1/where).
make_server_dir() {
  local base="$1" name="$2" dir
  dir="$base/$name"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$dir"
    if ! as_server_user test -w "$dir"; then
      dir=$(mktemp -d "/tmp/tallyimport-$name.XXXXXX")
      chown nobody:nogroup "$dir"
    fi
  fi
  echo "$dir" > "$base/$name.where"
  echo "$dir"
}

server_dir() { cat "$1/$2.where" 2>/dev/null || true; }

log_tail() {
  [ -f "$1" ] && grep -v '^ *$' "$1" | tail -n 40 | sed 's/^/    /' >&2
  return 0
}

start_postgresql() {
  local state="$1" bin data port
  bin=$(pg_bin)
  stop_postgresql "$state" 2>/dev/null || true
  rm -rf "$state"
  mkdir -p "$state"
  [ "$(id -u)" -ne 0 ] || chmod 755 "$state"
  data=$(make_server_dir "$state" data)
  if ! as_server_user "$bin/initdb" -D "$data" -U tally --auth=trust -E UTF8 --locale=C -N \
      > "$state/initdb.log" 2>&1; then
    log_tail "$state/initdb.log"
    die "PostgreSQL did not start: initdb failed in $data (log above)"
  fi
  for attempt in 1 2 3; do
    port=$(free_port)
    # No Unix socket: loopback TCP only, as a client on another machine would.
    if as_server_user "$bin/pg_ctl" -D "$data" -l "$data/server.log" -w -t 60 \
        -o "-p $port -k '' -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c shared_buffers=32MB" \
        start > "$state/pg_ctl.log" 2>&1; then
      echo "$port" > "$state/port"
      ln -sf "$data/server.log" "$state/log"
      echo "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Username=tally;BoolsAsChar=0;CommLog=0;pqopt={options=-cdefault_transaction_read_only=on}" > "$state/connect"
      echo "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Username=tally;BoolsAsChar=0;CommLog=0" > "$state/admin"
      echo "PostgreSQL started on 127.0.0.1:$port (data in $data)"
      return 0
    fi
    echo "test-servers: PostgreSQL did not start on port $port (attempt $attempt)" >&2
  done
  log_tail "$data/server.log"
  log_tail "$state/pg_ctl.log"
  die "PostgreSQL did not start (log above)"
}

stop_postgresql() {
  local state="$1" bin data
  data=$(server_dir "$state" data)
  [ -n "$data" ] && [ -f "$data/postmaster.pid" ] || return 0
  bin=$(pg_bin)
  server_pids postgresql "$state" 2> /dev/null | xargs -r kill -CONT 2> /dev/null || true
  as_server_user "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop > /dev/null 2>&1 ||
    as_server_user "$bin/pg_ctl" -D "$data" -m immediate -w -t 60 stop > /dev/null 2>&1 || true
}

mariadb_pid() {
  local run
  run=$(server_dir "$1" run)
  [ -n "$run" ] && cat "$run/mariadb.pid" 2>/dev/null || true
}

start_mariadb() {
  local state="$1" data run port pid sock
  command -v mariadbd > /dev/null || die "MariaDB is not installed (no mariadbd); run scripts/setup.sh"
  stop_mariadb "$state" 2>/dev/null || true
  rm -rf "$state"
  mkdir -p "$state"
  [ "$(id -u)" -ne 0 ] || chmod 755 "$state"
  data=$(make_server_dir "$state" data)
  # The socket's path must stay short: a private folder under /tmp.
  run=$(mktemp -d /tmp/tallyimport-mariadb.XXXXXX)
  [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$run"
  echo "$run" > "$state/run.where"
  sock="$run/mariadb.sock"
  if ! as_server_user mariadb-install-db --no-defaults --datadir="$data" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      --tmpdir="$run" > "$state/install.log" 2>&1; then
    log_tail "$state/install.log"
    rm -rf "$run"
    die "MariaDB did not start: mariadb-install-db failed in $data (log above)"
  fi
  for attempt in 1 2 3; do
    port=$(free_port)
    : > "$state/server.log"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$state/server.log"
    as_server_user setsid mariadbd --no-defaults --datadir="$data" --port="$port" \
      --bind-address=127.0.0.1 --socket="$sock" --pid-file="$run/mariadb.pid" --tmpdir="$run" \
      --log-error="$state/server.log" --skip-name-resolve --skip-log-bin \
      --innodb-buffer-pool-size=32M --innodb-flush-log-at-trx-commit=0 \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_nopad_bin \
      < /dev/null > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      if mariadb-admin --no-defaults --socket="$sock" -uroot ping > /dev/null 2>&1; then
        # With the grant option, a test can make users of its own (one with a password).
        mariadb --no-defaults --socket="$sock" -uroot -e \
          "create user if not exists tally@'127.0.0.1'; grant all on *.* to tally@'127.0.0.1' with grant option;" ||
          die "MariaDB started but the user tally could not be made"
        echo "$port" > "$state/port"
        ln -sf "$state/server.log" "$state/log"
        echo "Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;User=tally;Password=;READ_TIMEOUT=60;WRITE_TIMEOUT=60;InitStmt=SET SESSION TRANSACTION READ ONLY" > "$state/connect"
        echo "Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;User=tally;Password=" > "$state/admin"
        echo "MariaDB started on 127.0.0.1:$port (data in $data)"
        return 0
      fi
      alive "$pid" || break
      sleep 0.1
    done
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    echo "test-servers: MariaDB did not start on port $port (attempt $attempt)" >&2
  done
  log_tail "$state/server.log"
  rm -rf "$run"
  die "MariaDB did not start (log above)"
}

stop_mariadb() {
  local state="$1" pid run
  pid=$(mariadb_pid "$state")
  run=$(server_dir "$state" run)
  if [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q mariadbd; then
    kill -CONT "$pid" 2> /dev/null || true
    kill -TERM "$pid" 2> /dev/null || true
    for _ in $(seq 600); do
      alive "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
  fi
  [ -z "$run" ] || rm -rf "$run"
}

# The server's own processes: the main one and its children.
server_pids() {
  local engine="$1" state="$2" main data
  if [ "$engine" = postgresql ]; then
    data=$(server_dir "$state" data)
    main=$(head -n 1 "$data/postmaster.pid" 2> /dev/null || true)
  else
    main=$(mariadb_pid "$state")
  fi
  [ -n "$main" ] || die "$engine is not running in $state"
  echo "$main"
  ps -o pid= --ppid "$main" || true
}

remove_data() {
  local state="$1" data
  data=$(server_dir "$state" data)
  [ -z "$data" ] || rm -rf "$data"
}

cmd="$1"
case "$cmd" in
  start-all | stop-all)
    state="$2"
    mkdir -p "$state"
    status=0
    for engine in postgresql mariadb; do
      if [ "$cmd" = start-all ]; then
        bash "$0" start "$engine" "$state/$engine" || status=1
      else
        bash "$0" stop "$engine" "$state/$engine" || status=1
      fi
    done
    exit "$status"
    ;;
  start | stop | freeze | thaw)
    [ $# -eq 3 ] || die "usage: test-servers.sh $cmd ENGINE STATE"
    engine="$2"
    state="$3"
    case "$engine" in postgresql | mariadb) ;; *) die "unknown engine $engine" ;; esac
    case "$cmd" in
      start) "start_$engine" "$(realpath -m "$state")" ;;
      stop)
        "stop_$engine" "$state"
        remove_data "$state"
        ;;
      freeze) server_pids "$engine" "$state" | xargs -r kill -STOP ;;
      thaw) server_pids "$engine" "$state" | xargs -r kill -CONT ;;
    esac
    ;;
  *) die "unknown command $cmd" ;;
esac
