#!/bin/bash
# A throwaway MariaDB server for the tests.
#
#   scripts/mariadb-test-server.sh start <dir> [port]   (port 13306 by default)
#   scripts/mariadb-test-server.sh stop <dir>
#
# start creates a fresh data directory under <dir>/my (when missing), runs the
# server on 127.0.0.1:<port> with its socket and logs there, adds the user
# horalog/horalog with all privileges (tests create and drop their own
# databases), waits until it answers and prints the value for
# HORALOG_TEST_MYSQL (127.0.0.1:<port>:horalog:horalog).
# stop ends the server by its pid file and waits until it is gone.
set -euo pipefail

die() { echo "mariadb-test-server: $*" >&2; exit 1; }

cmd=${1:-}
dir=${2:-}
port=${3:-13306}
[ -n "$cmd" ] && [ -n "$dir" ] || die "usage: $0 start|stop <dir> [port]"

MARIADBD=/usr/sbin/mariadbd
my="$dir/my"

case "$cmd" in
start)
  [ -x "$MARIADBD" ] || die "$MARIADBD not found: install mariadb-server (apt-get install -y --no-install-recommends mariadb-server mariadb-client)"
  command -v mariadb-install-db >/dev/null || die "mariadb-install-db not found: install mariadb-server"
  command -v mariadb-admin >/dev/null || die "mariadb-admin not found: install mariadb-client"
  mkdir -p "$my"
  dir=$(cd "$dir" && pwd)
  my="$dir/my"
  # The server runs as root here but must still traverse the directory.
  chmod 755 "$dir" "$my"
  if [ -f "$my/mysqld.pid" ] && kill -0 "$(cat "$my/mysqld.pid")" 2>/dev/null; then
    die "a server is already running from $my (pid $(cat "$my/mysqld.pid"))"
  fi
  if [ ! -d "$my/data/mysql" ]; then
    mariadb-install-db --no-defaults --user=root --datadir="$my/data" \
      --auth-root-authentication-method=socket --skip-test-db >"$my/install.log" 2>&1 \
      || { cat "$my/install.log" >&2; die "mariadb-install-db failed"; }
  fi
  "$MARIADBD" --no-defaults --user=root --datadir="$my/data" --bind-address=127.0.0.1 \
    --port="$port" --socket="$my/mysqld.sock" --pid-file="$my/mysqld.pid" \
    --log-error="$my/error.log" --skip-log-bin </dev/null >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$my/mysqld.sock" -uroot ping >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
      tail -n 20 "$my/error.log" >&2 || true
      die "mariadbd exited during start-up (log: $my/error.log)"
    fi
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$my/mysqld.sock" -uroot ping >/dev/null 2>&1 \
    || die "mariadbd did not answer within 30 s (log: $my/error.log)"
  mariadb --no-defaults --socket="$my/mysqld.sock" -uroot -e "
    CREATE USER IF NOT EXISTS 'horalog'@'127.0.0.1' IDENTIFIED BY 'horalog';
    CREATE USER IF NOT EXISTS 'horalog'@'localhost' IDENTIFIED BY 'horalog';
    GRANT ALL PRIVILEGES ON *.* TO 'horalog'@'127.0.0.1';
    GRANT ALL PRIVILEGES ON *.* TO 'horalog'@'localhost';" \
    || die "could not create the user horalog"
  echo "127.0.0.1:$port:horalog:horalog"
  ;;
stop)
  pidfile="$my/mysqld.pid"
  [ -f "$pidfile" ] || { echo "mariadb-test-server: no server running from $my" >&2; exit 0; }
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
      echo "mariadb-test-server: server $pid did not stop in 30 s; killed" >&2
    fi
  fi
  rm -f "$pidfile"
  ;;
*)
  die "unknown command $cmd (start or stop)"
  ;;
esac
