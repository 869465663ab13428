#!/usr/bin/env bash
# Benchmark (not a test): the time-row editor's page sequence - first, next,
# find by key, last and save - through lighttpd on EmployeeTime with
# 1,000,000 rows and with 10 rows, measured side by side in one run. The
# editor fetches one row by key, so the two should be close.
# usage: datamgr.sh <build dir> [seconds per measurement] [rows of the big table]
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-10}
rows=${3:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
work=$(mktemp -d /tmp/horalog-bench-dm-XXXXXX)
chmod 755 "$work"
stop() {
  for s in "$work"/small "$work"/big; do
    [ -f "$s/.run/lighttpd.pid" ] && kill "$(cat "$s/.run/lighttpd.pid")" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT

# Time rows numbered 1..n for alice, spread over four years.
fill() {  # installation rows
  sqlite3 "$1/TSData/horalog.db" <<SQL
DELETE FROM EmployeeTime;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
INSERT INTO EmployeeTime (ID,EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,Submitted,
                          Approved,ProjectApproved,BillingType,Invoice,Archived)
SELECT i, 'alice', date('2021-01-04', '+' || (i % 1460) || ' days'), 'C1', 'P1', 'T1',
       1 + i % 8, 'row ' || i, 0, 0, 0, 0, '', 0 FROM n;
ANALYZE;
SQL
}

declare -A url cookie middle
port=$(bash "$root/scripts/free-port.sh" 3)
for size in small big; do
  site="$work/$size"
  mkdir -p "$site"
  bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
  n=10; [ "$size" = big ] && n=$rows
  echo "Filling EmployeeTime of the $size installation with $n rows..."
  fill "$site" "$n"
  middle[$size]=$((n / 2))
  port=$((port + 1))
  bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port"
  url[$size]="http://127.0.0.1:$port/HoralogWeb.exe"
  cookie[$size]=$(curl -s -D - -o /dev/null -d 'Page=Login&LoginID=admin&password=admin' "${url[$size]}" |
    sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
  [ -n "${cookie[$size]}" ] || bench_fail "the benchmark login failed"
done

# One wrk script per installation: the five requests in turn.
script() {  # size
  local m=${middle[$1]}
  cat <<LUA
local cookie = "${cookie[$1]}"
local save = "Page=dmemptime&EditID=$m&EmployeeID=alice&Date=2022-02-02&ClientID=C1&ProjectID=P1" ..
             "&TaskID=T1&Hours=7.5&Comments=saved&BillingType=0"
local steps = {
  {"GET", "/HoralogWeb.exe?Page=dmemptime&Action=dbfirst", nil},
  {"GET", "/HoralogWeb.exe?Page=dmemptime&Action=dbnext&ID=$m", nil},
  {"GET", "/HoralogWeb.exe?Page=dmemptime&Action=dbrefresh&ID=$m", nil},
  {"GET", "/HoralogWeb.exe?Page=dmemptime&Action=dblast", nil},
  {"POST", "/HoralogWeb.exe", save},
}
local i = 0
request = function()
  i = i % #steps + 1
  local s = steps[i]
  local headers = {["Cookie"] = cookie}
  if s[3] then headers["Content-Type"] = "application/x-www-form-urlencoded" end
  return wrk.format(s[1], s[2], headers, s[3])
end
LUA
}

# Each step of the sequence answered once, before and after the measurements:
# a 2xx status and the record it should show.
check_all() {
  local size m last
  for size in small big; do
    m=${middle[$size]}
    last=10; [ "$size" = big ] && last=$rows
    bench_check "first ($size)" 'name="ID" value="1"' -H "Cookie: ${cookie[$size]}" \
      "${url[$size]}?Page=dmemptime&Action=dbfirst"
    bench_check "next ($size)" "name=\"ID\" value=\"$((m + 1))\"" -H "Cookie: ${cookie[$size]}" \
      "${url[$size]}?Page=dmemptime&Action=dbnext&ID=$m"
    bench_check "find by key ($size)" "name=\"ID\" value=\"$m\"" -H "Cookie: ${cookie[$size]}" \
      "${url[$size]}?Page=dmemptime&Action=dbrefresh&ID=$m"
    bench_check "last ($size)" "name=\"ID\" value=\"$last\"" -H "Cookie: ${cookie[$size]}" \
      "${url[$size]}?Page=dmemptime&Action=dblast"
    bench_check "save ($size)" "name=\"ID\" value=\"$m\"" -H "Cookie: ${cookie[$size]}" \
      --data "Page=dmemptime&EditID=$m&EmployeeID=alice&Date=2022-02-02&ClientID=C1&ProjectID=P1&TaskID=T1&Hours=7.5&Comments=saved&BillingType=0" \
      "${url[$size]}"
  done
}
check_all
for size in small big; do script "$size" > "$work/$size.lua"; done

rate() {  # size
  bench_wrk -t2 -c2 -d"${secs}s" -s "$work/$1.lua" "${url[$1]%/HoralogWeb.exe}"
}
load_before=$(bench_load)
s1=$(rate small); b1=$(rate big); s2=$(rate small); b2=$(rate big)
load_after=$(bench_load)
check_all
[ "$(sqlite3 "$work/big/TSData/horalog.db" "SELECT Comments FROM EmployeeTime WHERE ID=${middle[big]}")" = saved ] ||
  bench_fail "the save did not reach the big table"
echo "load average $load_before (before), $load_after (after)"
awk -v s1="$s1" -v s2="$s2" -v b1="$b1" -v b2="$b2" -v n="$rows" 'BEGIN {
  s = (s1 + s2) / 2; b = (b1 + b2) / 2
  printf "dmemptime sequence, 10 rows            %8.1f req/s  (%.1f, %.1f)\n", s, s1, s2
  printf "dmemptime sequence, %d rows    %8.1f req/s  (%.1f, %.1f)\n", n, b, b1, b2
  printf "ratio 10 rows / %d rows        %.2f  (within 2 is the goal)\n", n, s / b
}'
