#!/usr/bin/env bash
# Benchmark (not a test): the FastCGI timesheet page on SQLite, MariaDB and
# PostgreSQL side by side in one run, so the servers' figures are ratios to
# SQLite's taken under the same load. Three installations of the same
# company (gen_data.sql, copied to throwaway servers reached through their
# sockets), each behind a lighttpd of its own with two FastCGI processes,
# and a null FastCGI program. The cells of one round alternate:
#   null   the null FastCGI program;
#   page   the week page (the lists cached in the browser);
#   304    the lists revalidated by a browser that has them: sign-in and the
#          change counter, nothing else. What one request that asks the
#          database anything costs: the least a page on that database can.
# usage: servers.sh <build dir> [seconds per cell] [rounds]
#   CONNECTIONS="1 2 8" servers.sh build 4 2
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-4}
rounds=${3:-2}
connections=${CONNECTIONS-1 2 8}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
backends="sqlite mysql postgresql"
work=$(mktemp -d /tmp/horalog-servers-XXXXXX)
chmod 755 "$work"
port=$(bash "$root/scripts/free-port.sh" 5)
stop() {
  local b
  for b in $backends; do
    [ -f "$work/$b/.run/lighttpd.pid" ] && kill "$(cat "$work/$b/.run/lighttpd.pid")" 2>/dev/null || true
  done
  sleep 0.5
  for b in mysql postgresql; do [ -d "$work/db-$b" ] && bench_server_stop "$work/db-$b"; done
  rm -rf "$work"
}
trap stop EXIT

lite="$work/sqlite/TSData/horalog.db"
bash "$root/scripts/make-install.sh" "$build" "$work/sqlite" >/dev/null
echo "Loading the benchmark company..."
sqlite3 "$lite" <"$here/gen_data.sql"
sqlite3 "$lite" "ANALYZE;" >/dev/null
g++ -O2 -static -o "$work/sqlite/null.fcgi" "$here/null_fcgi.cpp" -lfcgi
n=0
for b in mysql postgresql; do
  n=$((n + 1))
  cp -a "$work/sqlite" "$work/$b"
  rm -f "$work/$b/TSData/horalog.db"* "$work/$b/null.fcgi"
  mkdir -m 755 "$work/db-$b"
  bench_server_company "$b" "$build" "$work/$b/TSData/QXHoralog.ini" "$lite" "$work/db-$b" $((port + 2 + n))
  echo "  $(bench_server_sql "$b" "$work/db-$b" 'SELECT COUNT(*) FROM EmployeeTime') time rows on $b"
done

n=0
declare -A url cookie etag
for b in $backends; do
  p=$((port + n)); n=$((n + 1))
  MODE=fastcgi FASTCGI_PROCS=2 bash "$root/deploy/run-lighttpd.sh" --background "$work/$b" "$p" >/dev/null
  url[$b]="http://127.0.0.1:$p"
done
bench_serve_null_fcgi "$work/sqlite"

sheet="HoralogWeb.exe?Action=tsheet&Page=TSheet"
lists="HoralogWeb.exe?Page=TSheet&Action=tslists&EmployeeID=be17&BillingType=0"
for b in $backends; do
  cookie[$b]=$(curl -s -D - -o /dev/null -d 'Page=Login&LoginID=be17&password=pw' "${url[$b]}/HoralogWeb.exe" |
    sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
  [ -n "${cookie[$b]}" ] || bench_fail "the benchmark login failed on $b"
  etag[$b]=$(curl -s -D - -o /dev/null -H "Cookie: ${cookie[$b]}" "${url[$b]}/$lists" |
    sed -n 's/^ETag: *\(.*\)$/\1/Ip' | tr -d '\r')
  [ -n "${etag[$b]}" ] || bench_fail "the lists on $b came without an ETag"
done

# Every cell's request answered once: the page it should be, and a 304 for
# the lists the browser has.
check_all() {
  local b status
  bench_check "null FastCGI" '^xx$' "${url[sqlite]}/null.fcgi"
  for b in $backends; do
    bench_check "week page on $b" 'name="D-1-0"' -H "Cookie: ${cookie[$b]}" "${url[$b]}/$sheet"
    status=$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: ${cookie[$b]}" \
      -H "If-None-Match: ${etag[$b]}" "${url[$b]}/$lists")
    [ "$status" = 304 ] || bench_fail "the lists on $b revalidated with $status, not 304"
  done
}
check_all

rate() {  # connections url [header...]
  local c=$1 u=$2
  shift 2
  bench_wrk -t"$((c < 2 ? 1 : 2))" -c"$c" -d"${secs}s" "$@" "$u"
}
printf '\nFastCGI, %s s cells, load average %s (before)\n' "$secs" "$(bench_load)"
printf '%-5s %8s | %8s %8s %8s | %8s %8s %8s | %6s %6s %6s | %6s %6s\n' conns null \
  page:lite page:my page:pg 304:lite 304:my 304:pg lite/nul my/lite pg/lite 304my 304pg
for c in $connections; do
  for _ in $(seq "$rounds"); do
    declare -A page=() revalidate=()
    null=$(rate "$c" "${url[sqlite]}/null.fcgi")
    for b in $backends; do
      page[$b]=$(rate "$c" "${url[$b]}/$sheet" -H "Cookie: ${cookie[$b]}")
      revalidate[$b]=$(rate "$c" "${url[$b]}/$lists" -H "Cookie: ${cookie[$b]}" -H "If-None-Match: ${etag[$b]}")
    done
    awk -v c="$c" -v n="$null" -v pl="${page[sqlite]}" -v pm="${page[mysql]}" -v pp="${page[postgresql]}" \
      -v rl="${revalidate[sqlite]}" -v rm="${revalidate[mysql]}" -v rp="${revalidate[postgresql]}" 'BEGIN {
      printf "%-5s %8.0f | %8.0f %8.0f %8.0f | %8.0f %8.0f %8.0f | %6.2f %6.2f %6.2f | %6.2f %6.2f\n",
        c, n, pl, pm, pp, rl, rm, rp, pl / n, pm / pl, pp / pl, rm / rl, rp / rl }'
  done
done
printf 'load average %s (after)\n' "$(bench_load)"
echo "(my/lite, pg/lite: the week page on MariaDB, PostgreSQL against SQLite; 304my, 304pg: the same for the revalidation)"
check_all
