#!/usr/bin/env bash
# A load run (not a test): CLIENTS clients for SECONDS against one
# installation on a throwaway database server, then the invariants that pay
# depends on are checked on what is stored (tests/week_load.sh, shared with
# the cluster test): every week whole, banked time adding up, every response
# 2xx without an error page.
# usage: load.sh <build dir> [seconds]
#   BACKENDS="mysql postgresql" MODES="cgi fastcgi" CLIENTS=20 load.sh build 60
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-60}
backends=${BACKENDS:-mysql postgresql}
modes=${MODES:-cgi fastcgi}
clients=${CLIENTS:-20}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
. "$root/tests/week_load.sh"
failed=0

run_one() {  # backend mode
  local backend=$1 mode=$2 site dbwork port dbport dbuser dbpass dbsock
  site=$(mktemp -d /tmp/horalog-load-XXXXXX); chmod 755 "$site"
  dbwork=$(mktemp -d /tmp/horalog-load-db-XXXXXX)
  port=$(bash "$root/scripts/free-port.sh" 2); dbport=$((port + 1))
  cleanup_one() {
    [ -f "$site/.run/lighttpd.pid" ] && kill "$(cat "$site/.run/lighttpd.pid")" 2>/dev/null || true
    sleep 0.5
    bash "$root/scripts/mariadb-test-server.sh" stop "$dbwork" >/dev/null 2>&1 || true
    bash "$root/scripts/postgres-test-server.sh" stop "$dbwork" >/dev/null 2>&1 || true
    rm -rf "$site" "$dbwork"
  }
  trap cleanup_one RETURN
  bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
  local ini="$site/TSData/QXHoralog.ini"
  set_ini() { sed -i "/^$1=/d" "$ini"; sed -i "s|^\[Options\]\r\{0,1\}$|&\n$1=$2\r|" "$ini"; }
  case "$backend" in
    mysql)
      IFS=: read -r _ _ dbuser dbpass < <(bash "$root/scripts/mariadb-test-server.sh" start "$dbwork" "$dbport")
      dbsock="$dbwork/my/mysqld.sock"
      db_sql() { mariadb --no-defaults --socket="$dbsock" -u"$dbuser" -p"$dbpass" -N -B horalog -e "$1"; }
      mariadb --no-defaults --socket="$dbsock" -u"$dbuser" -p"$dbpass" -e "CREATE DATABASE horalog CHARACTER SET utf8mb4"
      set_ini Protocol mysql; set_ini IPAddr "$dbsock"
      ;;
    postgresql)
      IFS=: read -r _ _ dbuser dbpass < <(bash "$root/scripts/postgres-test-server.sh" start "$dbwork" "$dbport")
      dbsock="$dbwork/pg"
      db_sql() { PGPASSWORD="$dbpass" psql -X -q -t -A -F "$(printf '\t')" -h "$dbsock" -p "$dbport" -U "$dbuser" -d horalog -v ON_ERROR_STOP=1 -c "$1"; }
      PGPASSWORD="$dbpass" psql -X -q -h "$dbsock" -p "$dbport" -U "$dbuser" -d postgres -c "CREATE DATABASE horalog"
      set_ini Protocol postgresql; set_ini IPAddr "$dbsock"; set_ini Port "$dbport"
      ;;
  esac
  set_ini DataBaseName horalog; set_ini DBUserName "$dbuser"; set_ini DBPassword "$dbpass"
  set_ini HoursPerWeek 40
  printf '[Options]\r\nHoursPerWeek=40\r\n' >"$site/TSData/ENGQXHoralog.ini"
  "$build/src/app/horalog-setup" --ini "$ini" schema >/dev/null
  "$build/src/app/horalog-setup" --ini "$ini" demo >/dev/null
  week_load_people
  MODE=$mode FASTCGI_PROCS=2 bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port" >/dev/null
  local base="http://127.0.0.1:$port/HoralogWeb.exe" out="$site/.load"
  local started=$SECONDS
  week_load_run "$clients" "$secs" "$out" "$base"
  local took=$((SECONDS - started)) load; load=$(bench_load)
  local total bad verdict
  read -r total bad < <(week_load_responses "$out")
  verdict=$(week_load_verdict "$out") || failed=1
  printf '%-10s %-8s %3ss %6s responses, %4s not 2xx | %s | load %s\n' \
    "$backend" "$mode" "$took" "$total" "$bad" "$verdict" "$load"
  if ((bad)); then failed=1; fi
  if ((failed)); then echo "LOAD RUN FAILED ($backend, $mode): see above" >&2; fi
}

echo "backend    mode     time  responses              | stored weeks | load average"
for b in $backends; do
  for m in $modes; do run_one "$b" "$m"; done
done
exit $failed
