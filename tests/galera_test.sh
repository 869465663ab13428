#!/usr/bin/env bash
# Several web nodes on a MariaDB Galera cluster: three cluster nodes on
# loopback (scripts/galera-test-cluster.sh), two installations behind their
# own lighttpd, one running the program as CGI on the first cluster node, the
# other as FastCGI on the second; they share the cookie key. Employees save
# and submit, managers approve and reject the same few weeks through both web
# nodes at once, so the cluster refuses some commits (certification
# conflicts), which the program must run again as it does deadlocks. Then:
# every response succeeded, every week is whole, banked time adds up
# (tests/week_load.sh, shared with bench/load.sh), nothing went to the error
# log, and the three cluster nodes hold the same rows.
# usage: galera_test.sh <build dir> [seconds of load (30)]
# Exit 77 = skipped (no cluster could start here); under CI=true that fails.
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-${GALERA_SECONDS:-30}}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tests/week_load.sh"
# Few weeks, so that both web nodes keep writing the same ones.
week_load_weeks=(2030-01-07 2030-01-14 2030-01-21)

work=$(mktemp -d /tmp/hl-galera-XXXXXX)
chmod 755 "$work"
cleanup() {
  for n in a b; do
    [ -f "$work/$n/.run/lighttpd.pid" ] && kill "$(cat "$work/$n/.run/lighttpd.pid")" 2>/dev/null
  done
  bash "$root/scripts/galera-test-cluster.sh" stop "$work/cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

base=$(bash "$root/scripts/free-port.sh" 14)
started=$SECONDS
if ! bash "$root/scripts/galera-test-cluster.sh" start "$work/cluster" "$base" >"$work/nodes" 2>"$work/cluster.log"; then
  tail -n 40 "$work/cluster.log"
  if [ -n "${CI:-}" ]; then fail "the Galera cluster did not start"; fi
  echo "the Galera cluster did not start (see above): skipped"
  exit 77
fi
mapfile -t nodes <"$work/nodes"
echo "cluster of three up in $((SECONDS - started)) s: ${nodes[*]}"

sql_on() {  # cluster node (1-3), then mariadb arguments
  local host port user password
  IFS=: read -r host port user password <<<"${nodes[$1 - 1]}"
  shift
  mariadb --no-defaults -h"$host" -P"$port" -u"$user" -p"$password" -N -B "$@"
}
# Statements of the checks go to the third node, which no web node uses:
# what they read has come through the cluster. Reads wait for it.
db_sql() { sql_on 3 horalog -e "SET SESSION wsrep_sync_wait=1; $1"; }

sql_on 1 -e "CREATE DATABASE horalog CHARACTER SET utf8mb4"
key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
web=$(bash "$root/scripts/free-port.sh" 2)
declare -A url
for n in a b; do
  node=1; mode=cgi
  [ "$n" = b ] && node=2 && mode=fastcgi
  IFS=: read -r host port user password <<<"${nodes[$node - 1]}"
  mkdir -p "$work/$n/TSData"
  printf '[Options]\r\nProtocol=mysql\r\nIPAddr=%s\r\nPort=%s\r\nDataBaseName=horalog\r\nDBUserName=%s\r\nDBPassword=%s\r\nCookieKey=%s\r\nHoursPerWeek=40\r\n' \
    "$host" "$port" "$user" "$password" "$key" >"$work/$n/TSData/QXHoralog.ini"
  printf '[Options]\r\nHoursPerWeek=40\r\n' >"$work/$n/TSData/ENGQXHoralog.ini"
  bash "$root/scripts/make-install.sh" "$build" "$work/$n" >/dev/null
done
"$build/src/app/horalog-setup" --ini "$work/a/TSData/QXHoralog.ini" schema demo >/dev/null
week_load_people
p=$web
for n in a b; do
  mode=cgi; [ "$n" = b ] && mode=fastcgi
  MODE=$mode bash "$root/deploy/run-lighttpd.sh" --background "$work/$n" "$p"
  url[$n]="http://127.0.0.1:$p/HoralogWeb.exe"
  p=$((p + 1))
done

conflicts() {  # commits the cluster refused or aborted for another node's, all nodes
  local n total=0 v
  for n in 1 2 3; do
    for v in wsrep_local_cert_failures wsrep_local_bf_aborts; do
      total=$((total + $(sql_on "$n" -e "SHOW GLOBAL STATUS LIKE '$v'" | cut -f2)))
    done
  done
  echo "$total"
}

# The same week of one employee saved through both web nodes at once, round
# after round: each round leaves one of the two saves whole. First a week
# that holds rows (the saves' writes to them conflict), then a fresh week
# without rows each round: two such saves that commit at one moment on two
# cluster nodes write no row in common but the employee's, which the lock
# on the employee writes for that reason.
jar_a="$work/jar-a"
curl -s -o /dev/null -c "$jar_a" -d "Page=Login&LoginID=e01&password=e01" "${url[a]}"
grep -q LoginIDCookie "$jar_a" || fail "the login of e01 on node a set no cookie"
save() {  # node tag, comment, week
  curl -s -o "$work/save-$1" -w '%{http_code}\n' -b "$jar_a" \
    -d "Page=TSheet&Submit=save&TSDate=$3&BillingType=0&Client-0=ACME&Comments-0=$2&D-1-0=1&D-2-0=2&Client-1=GLOBEX&Comments-1=$2&D-3-1=3" \
    "${url[$1]}" >>"$work/save-status"
}
simultaneous_saves() {  # what, week of the round (given the round)
  local round week of_week got n
  for round in $(seq 1 "${GALERA_ROUNDS:-8}"); do
    week=$($2 "$round")
    of_week="FROM EmployeeTime WHERE EmployeeID='e01' AND Date BETWEEN '$week' AND '$week' + INTERVAL 6 DAY"
    if [ "$1" = "empty week" ] && [ "$(db_sql "SELECT COUNT(*) $of_week")" != 0 ]; then
      fail "the week from $week holds rows before its round"
    fi
    save a "A$round" "$week" & save b "B$round" "$week" & wait
    for n in a b; do
      if week_load_failed_page "$work/save-$n"; then
        sed 's/<[^>]*>//g' "$work/save-$n" | grep -Ei 'deadlock|wsrep|exception' | head -3 >&2
        fail "$1, round $round: the save through node $n failed on the conflict instead of running again"
      fi
    done
    got=$(db_sql "SELECT CONCAT(COUNT(*), ' ', GROUP_CONCAT(DISTINCT Comments ORDER BY Comments)) $of_week")
    [ "$got" = "3 A$round" ] || [ "$got" = "3 B$round" ] ||
      fail "$1, round $round: the week of e01 from $week is '$got', not one whole save"
  done
  bad=$(grep -vc '^2..$' "$work/save-status" || true)
  ((bad == 0)) || fail "$bad of the simultaneous saves failed: $(sort "$work/save-status" | uniq -c | tr '\n' ' ')"
  echo "simultaneous saves of one $1 on both web nodes: whole; conflicts so far $(conflicts)"
}
held_week() { echo 2030-03-04; }
empty_week() { date -d "2030-04-01 + $((7 * $1)) days" +%F; }  # Mondays, one a round
save a A0 2030-03-04
simultaneous_saves "week holding rows" held_week
simultaneous_saves "empty week" empty_week

# A save caught by a commit from the other cluster node: the save (web node
# b, cluster node 2) holds its lock on the employee's row and waits for the
# week's rows, which another session on node 2 holds; meanwhile a manager
# approves that week through web node a (cluster node 1). Applying the
# approval on node 2 aborts the waiting save, whose server reports a
# deadlock; the program runs the save again, and then finds the week
# approved and refuses it. The week stays as approved, banked once.
curl -s -o /dev/null -b "$jar_a" -d "Page=TSheet&Submit=submit&TSDate=2030-03-04&BillingType=0" "${url[a]}"
jar_m="$work/jar-m"
curl -s -o /dev/null -c "$jar_m" -d "Page=Login&LoginID=m1&password=m1" "${url[a]}"
aborts_before=$(sql_on 2 -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_bf_aborts'" | cut -f2)
sql_on 2 horalog -e "START TRANSACTION;
  SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='e01' AND Date BETWEEN '2030-03-04' AND '2030-03-10' FOR UPDATE;
  SELECT SLEEP(30); ROLLBACK" >/dev/null 2>&1 &
holder=$!
until_on_node2() {  # what, count statement: waits until it gives 1 or more
  for _ in $(seq 1 200); do
    (($(sql_on 2 -e "$2") > 0)) && return 0
    sleep 0.1
  done
  fail "node 2: $1 did not happen within 20 s"
}
until_on_node2 "the rows held" "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(30)%'"
curl -s -o "$work/caught" -w '%{http_code}\n' -b "$jar_a" \
  -d "Page=TSheet&Submit=save&TSDate=2030-03-04&BillingType=0&Client-0=ACME&Comments-0=late&D-1-0=5" \
  "${url[b]}" >"$work/caught-status" &
saver=$!
until_on_node2 "the save waiting" "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state='LOCK WAIT'"
status=$(curl -s -o "$work/approved" -w '%{http_code}' -b "$jar_m" \
  -d "Page=TSheet&Submit=approve&EmployeeID=e01&TSDate=2030-03-04&BillingType=0" "${url[a]}")
[ "$status" = 200 ] || fail "the approval through node a answered $status"
wait "$saver"
wait "$holder" || true
aborts=$(( $(sql_on 2 -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_bf_aborts'" | cut -f2) - aborts_before ))
[ "$(cat "$work/caught-status")" = 200 ] || fail "the caught save answered $(cat "$work/caught-status")"
if week_load_failed_page "$work/caught"; then
  sed 's/<[^>]*>//g' "$work/caught" | grep -Ei 'deadlock|wsrep|exception|not saved' | head -5 >&2
  fail "the caught save failed on the conflict instead of running again"
fi
# The session holding the rows and the waiting save are both aborted.
((aborts >= 2)) || fail "node 2 aborted $aborts local transactions, not 2: the save was not caught by the approval"
grep -q 'Not saved' "$work/caught" || fail "the caught save, run again, did not find the week approved"
got=$(db_sql "SELECT CONCAT(COUNT(*), ' ', SUM(Hours), ' ', MIN(Approved), ' ', GROUP_CONCAT(DISTINCT Comments)) FROM EmployeeTime WHERE EmployeeID='e01' AND Date BETWEEN '2030-03-04' AND '2030-03-10'")
case "$got" in
  "3 6"*" 1 A"[0-9]* | "3 6"*" 1 B"[0-9]*) ;;
  *) fail "after the caught save the week of e01 is '$got', not the approved week of 6 hours" ;;
esac
banked=$(db_sql "SELECT BankedTime FROM Employees WHERE EmployeeID='e01'")
awk -v b="$banked" 'BEGIN { exit !(b == -34) }' || fail "the banked time of e01 is $banked, not 6 - 40"
echo "a save aborted by an approval from the other cluster node ran again ($aborts aborts on node 2)"
# The week stays out of the load's weeks; e01's banked time is its own.
db_sql "DELETE FROM EmployeeTime WHERE EmployeeID='e01'; UPDATE Employees SET BankedTime=0 WHERE EmployeeID='e01'"

# Everyone at once through both web nodes.
week_load_run 10 "$secs" "$work/load" "${url[a]}" "${url[b]}"
read -r total bad < <(week_load_responses "$work/load")
echo "$total responses through both web nodes, $bad not 2xx; conflicts $(conflicts)"
if ((bad)); then
  for f in "$work"/load/error*.html; do
    [ -e "$f" ] && sed 's/<[^>]*>//g' "$f" | grep -v '^\s*$' | head -5
  done
  fail "$bad responses failed"
fi
verdict=$(week_load_verdict "$work/load") || fail "the stored weeks: $verdict"
echo "stored weeks: $verdict"
for n in a b; do
  log="$work/$n/TSData/QXHErrors.log"
  if [ -s "$log" ]; then tail -n 5 "$log" >&2; fail "web node $n logged errors"; fi
done

# The three cluster nodes hold the same rows.
sums=()
for n in 1 2 3; do
  sums+=("$(sql_on "$n" horalog -e "SET SESSION wsrep_sync_wait=1; CHECKSUM TABLE EmployeeTime, Employees" | cut -f2 | tr '\n' ' ')")
done
[ "${sums[0]}" = "${sums[1]}" ] && [ "${sums[1]}" = "${sums[2]}" ] ||
  fail "the cluster nodes differ: ${sums[*]}"
echo "galera: passed in $((SECONDS - started)) s"
