#!/bin/bash
# A throwaway PostgreSQL server for the tests.
#
#   scripts/postgres-test-server.sh start <dir> [port]   (port from
#       HORALOG_TEST_PG_PORT, else 15432)
#   scripts/postgres-test-server.sh stop <dir>
#
# start creates a fresh cluster under <dir>/pg (when missing), runs the server
# on 127.0.0.1:<port> with its socket and log there, adds the login role
# horalog/horalog allowed to create databases (tests create and drop their
# own), waits until it answers and prints the value for HORALOG_TEST_PG
# (127.0.0.1:<port>:horalog:horalog).
# stop ends the server by its pid and waits until it is gone.
#
# PostgreSQL refuses to run as root: when started by root, the server runs as
# the user postgres, which owns <dir>/pg.
set -euo pipefail

die() { echo "postgres-test-server: $*" >&2; exit 1; }

cmd=${1:-}
dir=${2:-}
port=${3:-${HORALOG_TEST_PG_PORT:-15432}}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: $0 start|stop <dir> [port]"

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
pg="$dir/pg"

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  [ -n "$bin" ] && [ -x "$bin/postgres" ] ||
    die "PostgreSQL not found: install it (apt-get install -y --no-install-recommends postgresql)"
  mkdir -p "$pg"
  dir=$(cd "$dir" && pwd)
  pg="$dir/pg"
  # The server's user must traverse the directory.
  chmod 755 "$dir"
  [ "$(id -u)" = 0 ] && chown postgres: "$pg"
  if [ -f "$pg/data/postmaster.pid" ] && kill -0 "$(head -1 "$pg/data/postmaster.pid")" 2>/dev/null; then
    die "a server is already running from $pg (pid $(head -1 "$pg/data/postmaster.pid"))"
  fi
  if [ ! -f "$pg/data/PG_VERSION" ]; then
    as_owner "$bin/initdb" -D "$pg/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >"$pg/initdb.log" 2>&1 ||
      { cat "$pg/initdb.log" >&2; die "initdb failed"; }
  fi
  # -w waits until the server accepts connections; fsync off: nothing here
  # needs to survive a crash.
  as_owner "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $pg -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >"$pg/pg_ctl.log" 2>&1 ||
    { tail -n 20 "$pg/server.log" >&2 || true; die "the server did not start (log: $pg/server.log)"; }
  as_owner "$bin/psql" -X -q -h "$pg" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -c "
    DO \$\$ BEGIN
      IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'horalog') THEN
        CREATE ROLE horalog LOGIN CREATEDB PASSWORD 'horalog';
      END IF;
    END \$\$;
    GRANT pg_signal_backend TO horalog;" >/dev/null || die "could not create the role horalog"
  echo "127.0.0.1:$port:horalog:horalog"
  ;;
stop)
  pidfile="$pg/data/postmaster.pid"
  [ -f "$pidfile" ] || { echo "postgres-test-server: no server running from $pg" >&2; exit 0; }
  pid=$(head -1 "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    # SIGINT: the fast shutdown (open sessions are ended).
    kill -INT "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "postgres-test-server: server $pid did not stop in 30 s; killed" >&2
    fi
  fi
  ;;
*)
  die "unknown command $cmd (start or stop)"
  ;;
esac
