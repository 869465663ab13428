#!/usr/bin/env bash
# The whole test run: unit and CGI tests on SQLite and on throwaway MariaDB
# and PostgreSQL servers started here, then the browser tests against
# lighttpd. Under CI=true a server that cannot start fails the run.
# usage: run-tests.sh <build dir>
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/horalog-test-XXXXXX)
chmod 755 "$work"
port=${HORALOG_TEST_MYSQL_PORT:-13306}
# Workers that set their own MariaDB port get a PostgreSQL port of their own
# too (13306 -> 15432).
pg_port=${HORALOG_TEST_PG_PORT:-$((port + 2126))}

cleanup() {
  bash "$root/scripts/mariadb-test-server.sh" stop "$work/mariadb" >/dev/null 2>&1 || true
  bash "$root/scripts/postgres-test-server.sh" stop "$work/postgres" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

if mysql_target=$(bash "$root/scripts/mariadb-test-server.sh" start "$work/mariadb" "$port"); then
  export HORALOG_TEST_MYSQL=$mysql_target
  export HORALOG_TEST_MYSQL_SOCKET=$work/mariadb/my/mysqld.sock
  echo "MariaDB test server: $HORALOG_TEST_MYSQL"
else
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
  echo "!!! MariaDB could not be started: the MariaDB tests are NOT running !!!" >&2
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
fi

if pg_target=$(bash "$root/scripts/postgres-test-server.sh" start "$work/postgres" "$pg_port"); then
  export HORALOG_TEST_PG=$pg_target
  export HORALOG_TEST_PG_SOCKET=$work/postgres/pg
  echo "PostgreSQL test server: $HORALOG_TEST_PG"
else
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
  echo "!!! PostgreSQL could not be started: the PostgreSQL tests are NOT running !!!" >&2
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!" >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
fi

(cd "$build" && ctest --output-on-failure -j2 --timeout 600)

bash "$root/tests/browser/run.sh" "$build"
echo "All tests passed."
