#!/usr/bin/env bash
# Benchmarks (not tests): pages through lighttpd with wrk, each against a null
# CGI program measured in the same run; the ratio is what counts.
# usage: run.sh <build dir> [seconds per measurement]
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
site=$(mktemp -d /tmp/horalog-bench-XXXXXX)
chmod 755 "$site"
port=$((20000 + RANDOM % 20000))
trap '[ -f "$site/.run/lighttpd.pid" ] && kill "$(cat "$site/.run/lighttpd.pid")"; rm -rf "$site"' EXIT

bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
g++ -O2 -static -o "$site/null.exe" "$here/null_cgi.cpp"
echo "Loading the benchmark company..."
sqlite3 "$site/TSData/horalog.db" < "$here/gen_data.sql"
sqlite3 "$site/TSData/horalog.db" "ANALYZE;" >/dev/null
echo "  $(sqlite3 "$site/TSData/horalog.db" 'SELECT COUNT(*) FROM EmployeeTime') time rows"

bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port"
# The null program is assigned next to the real one, in the same server.
conf="$site/.run/lighttpd.conf"; program="$site/.run/program.conf"
kill "$(cat "$site/.run/lighttpd.pid")"; sleep 0.3
sed -i 's|cgi.assign = ( "/HoralogWeb.exe" => "" )|cgi.assign = ( "/HoralogWeb.exe" => "", "/null.exe" => "" )|' "$program"
lighttpd -f "$conf"; sleep 0.3

url="http://127.0.0.1:$port"
cookie=$(curl -s -D - -o /dev/null -d 'Page=Login&LoginID=be17&password=pw' "$url/HoralogWeb.exe" |
  sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
[ -n "$cookie" ] || { echo "benchmark login failed" >&2; exit 1; }

rate() {  # url [cookie]
  wrk -t2 -c2 -d"${secs}s" ${2:+-H "Cookie: $2"} "$1" | awk '/Requests\/sec/ {print $2}'
}
check() {
  local body; body=$(curl -s ${2:+-H "Cookie: $2"} "$1")
  grep -q "$3" <<<"$body" || { echo "unexpected page from $1" >&2; head -c 600 <<<"$body" >&2; exit 1; }
}
check "$url/HoralogWeb.exe" "" 'name="LoginID"'
check "$url/HoralogWeb.exe?Action=tsheet&Page=TSheet" "$cookie" 'name="D-1-0"'

sheet_bytes=$(curl -s -H "Cookie: $cookie" "$url/HoralogWeb.exe?Action=tsheet&Page=TSheet" | wc -c)

null=$(rate "$url/null.exe")
login=$(rate "$url/HoralogWeb.exe")
sheet=$(rate "$url/HoralogWeb.exe?Action=tsheet&Page=TSheet" "$cookie")
big=$(rate "$url/null.exe?$sheet_bytes")
null2=$(rate "$url/null.exe")
base=$(awk -v a="$null" -v b="$null2" 'BEGIN {print (a + b) / 2}')
printf '%-44s %10s req/s\n' "null CGI (mean of two runs)" "$base" \
  "null CGI answering $sheet_bytes bytes" "$big" \
  "login page" "$login" "timesheet page (10 rows, $sheet_bytes bytes)" "$sheet"
awk -v l="$login" -v t="$sheet" -v n="$base" -v b="$big" 'BEGIN {
  printf "ratio login/null              %.2f\n", l / n
  printf "ratio timesheet/null          %.2f\n", t / n
  printf "ratio same-size null/null     %.2f  (what the page size alone allows)\n", b / n
}'
bash "$here/grid_post.sh" "$build"
