#!/usr/bin/env bash
# Two web nodes, one database: two installations, each behind its own
# lighttpd (one running the program as CGI, the other as FastCGI), share one
# MariaDB database and the cookie key (CookieKey in their settings). A login
# made on one node holds on the other; saves of the same week sent to both
# nodes at once leave exactly one of them whole, and nothing of another
# employee's week is lost.
# usage: two_nodes_test.sh <build dir>   (needs HORALOG_TEST_MYSQL; exit 77 = skipped)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${HORALOG_TEST_MYSQL:-}" ]; then
  echo "HORALOG_TEST_MYSQL is not set: no MariaDB server to share; skipped"
  exit 77
fi
IFS=: read -r host port user password <<<"$HORALOG_TEST_MYSQL"
sql() { mariadb --no-defaults -h"$host" -P"$port" -u"$user" -p"$password" -N -B "$@"; }

work=$(mktemp -d /tmp/hl-nodes-XXXXXX)
chmod 755 "$work"
db="hl_nodes_$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
cleanup() {
  for n in a b; do
    [ -f "$work/$n/.run/lighttpd.pid" ] && kill "$(cat "$work/$n/.run/lighttpd.pid")" 2>/dev/null
  done
  sql -e "DROP DATABASE IF EXISTS $db" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

sql -e "CREATE DATABASE $db CHARACTER SET utf8mb4"
key=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
base=$(bash "$root/scripts/free-port.sh" 2)
declare -A url
for n in a b; do
  mkdir -p "$work/$n/TSData"
  printf '[Options]\r\nProtocol=mysql\r\nIPAddr=%s\r\nPort=%s\r\nDataBaseName=%s\r\nDBUserName=%s\r\nDBPassword=%s\r\nCookieKey=%s\r\n' \
    "$host" "$port" "$db" "$user" "$password" "$key" >"$work/$n/TSData/QXHoralog.ini"
  bash "$root/scripts/make-install.sh" "$build" "$work/$n" >/dev/null
done
"$build/src/app/horalog-setup" --ini "$work/a/TSData/QXHoralog.ini" schema demo >/dev/null
MODE=cgi bash "$root/deploy/run-lighttpd.sh" --background "$work/a" "$base"
MODE=fastcgi bash "$root/deploy/run-lighttpd.sh" --background "$work/b" "$((base + 1))"
url[a]="http://127.0.0.1:$base/HoralogWeb.exe"
url[b]="http://127.0.0.1:$((base + 1))/HoralogWeb.exe"

login() {  # node id password -> "LoginIDCookie=..."
  local c
  c=$(curl -s -D - -o /dev/null --data-urlencode "Page=Login" --data-urlencode "LoginID=$2" \
    --data-urlencode "password=$3" "${url[$1]}" |
    sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
  [ -n "$c" ] || fail "login of $2 on node $1 set no cookie"
  echo "$c"
}
sheet() {  # node cookie -> the timesheet page
  curl -s -H "Cookie: $2" "${url[$1]}?Action=tsheet&Page=TSheet&TSDate=2024-03-06"
}
save() {  # node cookie client
  curl -s -o /dev/null -H "Cookie: $2" --data "Page=TSheet&Submit=save&TSDate=2024-03-06&Client-0=$3&D-1-0=1&D-2-0=2&Client-1=$3&D-3-1=3&Comments-0=$3" "${url[$1]}"
}
week() {  # employee -> "<rows> <clients>"
  sql "$db" -e "SELECT CONCAT(COUNT(*), ' ', COALESCE(GROUP_CONCAT(DISTINCT ClientID ORDER BY ClientID), '')) FROM EmployeeTime WHERE EmployeeID='$1' AND Date BETWEEN '2024-03-04' AND '2024-03-10'"
}

# A login on one node holds on the other, both ways.
alice=$(login a alice alice)
bob=$(login b bob bob)
for check in "b $alice alice" "a $bob bob" "a $alice alice" "b $bob bob"; do
  read -r node cookie who <<<"$check"
  page=$(sheet "$node" "$cookie")
  grep -q 'name="D-1-0"' <<<"$page" || fail "the login of $who does not hold on node $node: $(head -c 300 <<<"$page")"
done

# Saves of the same week sent to both nodes at once; bob saves meanwhile.
for round in 1 2 3 4 5 6; do
  save a "$alice" "A$round" &
  save b "$alice" "B$round" &
  save "$([ $((round % 2)) = 0 ] && echo a || echo b)" "$bob" "X$round" &
  wait
  got=$(week alice)
  [ "$got" = "3 A$round" ] || [ "$got" = "3 B$round" ] ||
    fail "round $round: alice's week is '$got', not one whole save"
  got=$(week bob)
  [ "$got" = "3 X$round" ] || fail "round $round: bob's week is '$got'"
done

# Both nodes still sign in.
for n in a b; do
  page=$(sheet "$n" "$(login "$n" carol carol)")
  grep -q 'name="D-1-0"' <<<"$page" || fail "login on node $n after the saves"
done
echo "two nodes: passed"
