#!/usr/bin/env bash
# Benchmarks (not tests): pages through lighttpd with wrk, each against a null
# program measured in the same run; the ratio is what counts.
#   CGI:     HoralogWeb.exe and a null CGI program (null_cgi.cpp), one
#            process per request;
#   FastCGI: HoralogWeb.exe in its FastCGI mode and a null FastCGI program
#            (null_fcgi.cpp), two processes each, in a second lighttpd.
# On a company of 400 employees, 500 projects, 2,000 tasks and about
# 1,000,000 time rows (gen_data.sql, made in SQLite and copied to the server
# for the others): the timesheet page and a save (POST) with the login
# cookie a browser sends, at 1, 2 and 8 connections, the null CGI measured
# again between pages. Then the FastCGI processes' peak memory after 100 and
# after RSS_REQUESTS (100,000) requests.
# BACKEND=sqlite (default), mysql or postgresql: the database of both
# installations; a server is a throwaway one started here, reached through
# its socket.
# usage: run.sh <build dir> [seconds per measurement]
#   BACKEND=mysql CONNECTIONS="1 2 8" RSS_REQUESTS=100000 run.sh build 5
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-5}
connections=${CONNECTIONS-1 2 8}
rss_requests=${RSS_REQUESTS:-100000}
backend=${BACKEND:-sqlite}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
site=$(mktemp -d /tmp/horalog-bench-XXXXXX)
fsite=$(mktemp -d /tmp/horalog-bench-fcgi-XXXXXX)
chmod 755 "$site" "$fsite"
port=$(bash "$root/scripts/free-port.sh" 3)
fport=$((port + 1))
stop() {
  for s in "$site" "$fsite"; do
    [ -f "$s/.run/lighttpd.pid" ] && kill "$(cat "$s/.run/lighttpd.pid")" 2>/dev/null || true
  done
  sleep 0.5
  [ -n "${dbwork:-}" ] && bench_server_stop "$dbwork"
  rm -rf "$site" "$fsite"
}
trap stop EXIT

bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
g++ -O2 -static -o "$site/null.exe" "$here/null_cgi.cpp"
echo "Loading the benchmark company..."
lite="$site/TSData/horalog.db"
sqlite3 "$lite" < "$here/gen_data.sql"
sqlite3 "$lite" "ANALYZE;" >/dev/null
echo "  $(sqlite3 "$lite" 'SELECT COUNT(*) FROM EmployeeTime') time rows"

dbwork=
case "$backend" in
  sqlite)
    db_sql() { sqlite3 "$lite" "$1"; }
    ;;
  mysql | postgresql)
    dbwork=$(mktemp -d /tmp/horalog-bench-db-XXXXXX)
    bench_server_company "$backend" "$build" "$site/TSData/QXHoralog.ini" "$lite" "$dbwork" $((port + 2))
    db_sql() { bench_server_sql "$backend" "$dbwork" "$1"; }
    ;;
  *) echo "BACKEND must be sqlite, mysql or postgresql" >&2; exit 2 ;;
esac
[ "$backend" = sqlite ] || echo "  $(db_sql 'SELECT COUNT(*) FROM EmployeeTime') time rows on $backend"
# The FastCGI server serves a copy of the same installation and database.
cp -a "$site/." "$fsite/"
g++ -O2 -static -o "$fsite/null.fcgi" "$here/null_fcgi.cpp" -lfcgi

bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port"
kill "$(cat "$site/.run/lighttpd.pid")"; sleep 0.3
sed -i 's|cgi.assign = ( "/HoralogWeb.exe" => "" )|cgi.assign = ( "/HoralogWeb.exe" => "", "/null.exe" => "" )|' "$site/.run/program.conf"
lighttpd -f "$site/.run/lighttpd.conf"

MODE=fastcgi FASTCGI_PROCS=2 bash "$root/deploy/run-lighttpd.sh" --background "$fsite" "$fport"
bench_serve_null_fcgi "$fsite"

cgi="http://127.0.0.1:$port"
fcgi="http://127.0.0.1:$fport"
login() {
  curl -s -D - -o /dev/null -d 'Page=Login&LoginID=be17&password=pw' "$1/HoralogWeb.exe" |
    sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r'
}
cookie=$(login "$cgi")
fcookie=$(login "$fcgi")
[ -n "$cookie" ] && [ -n "$fcookie" ] || bench_fail "the benchmark login failed"

today=$(date +%F)
save_body="Page=TSheet&Submit=save&TSDate=$today&Client-0=BC1&Project-0=BP1&Task-0=BT1&D-1-0=8&D-2-0=7.5&D-3-0=8&Comments-0=bench&Client-1=BC2&Project-1=BP2&Task-1=BT2&D-4-1=6&D-5-1=4"
cat >"$site/.run/save.lua" <<EOF
wrk.method = "POST"
wrk.body = "$save_body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
EOF
sheet_query="HoralogWeb.exe?Action=tsheet&Page=TSheet"

# Requests per second; the run stops when a response was not 2xx (bench_wrk).
rate() {  # connections url [cookie] [lua script]
  bench_wrk -t"$(($1 < 2 ? 1 : 2))" -c"$1" -d"${secs}s" ${3:+-H "Cookie: $3"} ${4:+-s "$4"} "$2"
}
# Every cell's request answered once before and after the measurements: a 2xx
# status and the page it should be.
check_all() {
  bench_check "null CGI" '^xx$' "$cgi/null.exe"
  bench_check "null FastCGI" '^xx$' "$fcgi/null.fcgi"
  bench_check "timesheet page (CGI)" 'name="D-1-0"' -H "Cookie: $cookie" "$cgi/$sheet_query"
  bench_check "timesheet page (FastCGI)" 'name="D-1-0"' -H "Cookie: $fcookie" "$fcgi/$sheet_query"
  bench_check "save (CGI)" 'name="D-1-0"' -H "Cookie: $cookie" --data "$save_body" "$cgi/HoralogWeb.exe"
  bench_check "save (FastCGI)" 'name="D-1-0"' -H "Cookie: $fcookie" --data "$save_body" "$fcgi/HoralogWeb.exe"
}
check_all
saved=$(db_sql "SELECT COUNT(*) FROM EmployeeTime WHERE EmployeeID='be17' AND Comments='bench'")
[ "$saved" -gt 0 ] || bench_fail "the benchmark save stored nothing"
sheet_bytes=$(curl -s -H "Cookie: $cookie" "$cgi/$sheet_query" | wc -c)
echo "timesheet page: $sheet_bytes bytes"

printf '\n%s, load average %s (before)\n' "$backend" "$(bench_load)"
printf '%-5s %10s %10s %10s %10s | %10s %10s %10s | %7s %7s %7s %7s %7s\n' \
  conns nullCGI page save nullCGI2 nullFCGI fpage fsave \
  pg/null sv/null fpg/fnul fsv/fnul fpg/pg
for c in $connections; do
  n1=$(rate "$c" "$cgi/null.exe")
  page=$(rate "$c" "$cgi/$sheet_query" "$cookie")
  save=$(rate "$c" "$cgi/HoralogWeb.exe" "$cookie" "$site/.run/save.lua")
  n2=$(rate "$c" "$cgi/null.exe")
  fnull=$(rate "$c" "$fcgi/null.fcgi")
  fpage=$(rate "$c" "$fcgi/$sheet_query" "$fcookie")
  fsave=$(rate "$c" "$fcgi/HoralogWeb.exe" "$fcookie" "$site/.run/save.lua")
  awk -v c="$c" -v n1="$n1" -v p="$page" -v s="$save" -v n2="$n2" -v fn="$fnull" \
    -v fp="$fpage" -v fs="$fsave" 'BEGIN {
    n = (n1 + n2) / 2
    printf "%-5s %10.0f %10.0f %10.0f %10.0f | %10.0f %10.0f %10.0f | %7.2f %7.2f %7.2f %7.2f %7.2f\n",
      c, n1, p, s, n2, fn, fp, fs, p / n, s / n, fp / fn, fs / fn, fp / p }'
done
printf 'load average %s (after)\n' "$(bench_load)"
check_all

# Peak memory of the FastCGI processes of HoralogWeb.exe: the largest one's.
peak() {
  local most=0 kb
  for pid in $(pgrep -f "^$fsite/HoralogWeb.exe"); do
    kb=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    [ "$kb" -gt "$most" ] && most=$kb
  done
  echo "$most"
}
if [ "$rss_requests" -gt 0 ]; then
  # A fresh pair of processes: restart the FastCGI server.
  kill "$(cat "$fsite/.run/lighttpd.pid")"; sleep 1
  lighttpd -f "$fsite/.run/lighttpd.conf"; sleep 0.5
  # Two at a time, so that both processes serve some of the first 100.
  pids=()
  for _ in 1 2; do
    for _ in $(seq 1 50); do curl -s -f -o /dev/null -H "Cookie: $fcookie" "$fcgi/$sheet_query" || exit 1; done &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || bench_fail "a FastCGI page of the first 100 failed"; done
  after100=$(peak)
  # wrk runs of ten seconds until the processes have answered rss_requests.
  served=100
  while [ "$served" -lt "$rss_requests" ]; do
    n=$(bench_wrk_count -t2 -c2 -d10s -H "Cookie: $fcookie" "$fcgi/$sheet_query")
    served=$((served + n))
  done
  afterN=$(peak)
  awk -v a="$after100" -v b="$afterN" -v n="$served" 'BEGIN {
    printf "\nFastCGI peak RSS (the larger process): after 100 requests %d kB, after %d: %d kB (%+.1f%%)\n",
      a, n, b, (b - a) * 100 / a }'
  bench_check "timesheet page (FastCGI) after the memory run" 'name="D-1-0"' -H "Cookie: $fcookie" "$fcgi/$sheet_query"
  echo "load average $(bench_load)"
fi

