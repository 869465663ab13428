#!/usr/bin/env bash
# A load run (not a test): CLIENTS clients for SECONDS against one
# installation on a throwaway database server, then the invariants that pay
# depends on are checked on what is stored:
#   - every week is whole: all rows of one employee's week and billing type
#     come from one save;
#   - banked time adds up: each employee's BankedTime equals the sum, over the
#     weeks holding approved rows, of the week's hours less HoursPerWeek (40);
#   - every response succeeded (HTTP 2xx, no error page).
# Employees (e01..e12) save and submit weeks of their own; managers approve
# and reject random weeks of theirs, so saves, approvals and rejections of one
# person race each other all the time.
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
weeks=(2030-01-07 2030-01-14 2030-01-21 2030-01-28 2030-02-04 2030-02-11)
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
  db_sql "UPDATE Employees SET BankedTime=0" >/dev/null
  local i
  for i in $(seq -w 1 12); do
    db_sql "INSERT INTO Employees (EmployeeID,Name,DivisionID,Password,Level,Active,BankedTime) VALUES ('e$i','e$i','ENG','e$i','U',1,0)" >/dev/null
  done
  for i in 1 2 3 4; do
    db_sql "INSERT INTO Employees (EmployeeID,Name,DivisionID,Password,Level,Active,BankedTime) VALUES ('m$i','m$i','ENG','m$i','M',1,0)" >/dev/null
  done
  MODE=$mode FASTCGI_PROCS=2 bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port" >/dev/null
  local base="http://127.0.0.1:$port/HoralogWeb.exe" out="$site/.load"
  mkdir -p "$out"

  # One client: signs in, then acts until the time is up; writes one line per
  # response (status and whether the body was an error page).
  client() {
    local n=$1 id=$2 manager=$3 jar="$out/jar$n" log="$out/log$n" k=0 end=$((SECONDS + secs))
    curl -s -o /dev/null -c "$jar" -d "Page=Login&LoginID=$id&password=$id" "$base"
    while ((SECONDS < end)); do
      k=$((k + 1))
      local week=${weeks[RANDOM % ${#weeks[@]}]} body status
      if ((manager)); then
        local who; who=$(printf 'e%02d' $((RANDOM % 12 + 1)))
        local act=approve; ((RANDOM % 3 == 0)) && act=reject
        body="Page=TSheet&Submit=$act&EmployeeID=$who&TSDate=$week&BillingType=0"
      elif ((RANDOM % 4 == 0)); then
        body="Page=TSheet&Submit=submit&TSDate=$week&BillingType=0"
      else
        local h1=$((RANDOM % 12 + 1)) h2=$((RANDOM % 12 + 1)) h3=$((RANDOM % 12 + 1))
        body="Page=TSheet&Submit=save&TSDate=$week&BillingType=0&Client-0=ACME&Comments-0=c$n-$k"
        body+="&D-1-0=$h1&D-2-0=$h2&D-3-0=$h3&Client-1=GLOBEX&Comments-1=c$n-$k&D-4-0=&D-5-1=$h1"
      fi
      status=$(curl -s -o "$out/body$n" -w '%{http_code}' -b "$jar" -d "$body" "$base" || echo 000)
      if grep -q 'Unhandled Exception' "$out/body$n"; then status="$status-error"; fi
      echo "$status" >>"$log"
    done
  }
  local started=$SECONDS
  for n in $(seq 1 "$clients"); do
    if ((n % 5 == 0)); then client "$n" "m$((n / 5))" 1 & else client "$n" "$(printf 'e%02d' $(((n - 1) % 12 + 1)))" 0 & fi
  done
  wait
  local took=$((SECONDS - started)) load; load=$(cut -d' ' -f1-3 /proc/loadavg)
  local total ok bad
  total=$(cat "$out"/log* | wc -l)
  ok=$(cat "$out"/log* | grep -c '^2..$' || true)
  bad=$((total - ok))

  # The stored weeks: rows per (employee, week) from more than one save, and
  # banked time against the approved weeks.
  db_sql "SELECT EmployeeID, Date, Hours, Approved, Comments FROM EmployeeTime WHERE EmployeeID LIKE 'e%'" >"$out/rows"
  db_sql "SELECT EmployeeID, BankedTime FROM Employees WHERE EmployeeID LIKE 'e%'" >"$out/banked"
  local verdict
  verdict=$(python3 - "$out/rows" "$out/banked" <<'EOF'
import sys, datetime
rows, banked = sys.argv[1], sys.argv[2]
weeks = {}
for line in open(rows):
    emp, date, hours, approved, comments = line.rstrip('\n').split('\t')
    d = datetime.date.fromisoformat(date[:10])
    start = d - datetime.timedelta(days=d.weekday())
    w = weeks.setdefault((emp, start), {'hours': 0.0, 'approved': False, 'saves': set()})
    w['hours'] += float(hours)
    w['approved'] |= approved.strip() not in ('0', 'f', 'false', '')
    w['saves'].add(comments)
mixed = sum(1 for w in weeks.values() if len(w['saves']) > 1)
expected = {}
for (emp, _), w in weeks.items():
    if w['approved']:
        expected[emp] = expected.get(emp, 0.0) + w['hours'] - 40
drift = 0
for line in open(banked):
    emp, value = line.rstrip('\n').split('\t')
    if abs(float(value or 0) - expected.get(emp, 0.0)) > 1e-6:
        drift += 1
        print(f"banked time of {emp}: {value}, approved weeks give {expected.get(emp, 0.0)}", file=sys.stderr)
approved = sum(1 for w in weeks.values() if w['approved'])
print(f"{len(weeks)} weeks ({approved} approved), {mixed} mixed, {drift} employees drifted")
sys.exit(1 if mixed or drift else 0)
EOF
  ) || failed=1
  printf '%-10s %-8s %3ss %6s responses, %4s not 2xx | %s | load %s\n' \
    "$backend" "$mode" "$took" "$total" "$bad" "$verdict" "$load"
  if ((bad)); then failed=1; fi
}

echo "backend    mode     time  responses              | stored weeks | load average"
for b in $backends; do
  for m in $modes; do run_one "$b" "$m"; done
done
exit $failed
