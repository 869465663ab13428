#!/usr/bin/env bash
# Benchmark (not a test): what opening the SQLite database costs a request
# after many saves. Two installations of the demo company side by side: one
# fresh, one after N saving requests (10,000 by default) through the real
# program. A read-only request (the sign-in page, which opens the database,
# and a timesheet page) is timed on both in one hyperfine run: the ratio
# used/fresh stays near 1 while writers truncate the write-ahead log when they
# close; it would grow with the log otherwise.
# usage: wal.sh <build dir> [saves] [runs]
set -euo pipefail
build=$(cd "$1" && pwd)
saves=${2:-10000}
runs=${3:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
work=$(mktemp -d /tmp/horalog-wal-XXXXXX)
trap 'rm -rf "$work"' EXIT

for site in fresh used; do bash "$root/scripts/make-install.sh" "$build" "$work/$site" >/dev/null; done

# One CGI request: cgi <site> <method> <query> [body] [cookie]
cgi() {
  local site=$1 method=$2 query=$3 body=${4:-} cookie=${5:-}
  printf '%s' "$body" | env -i -C "$work/$site" GATEWAY_INTERFACE=CGI/1.1 \
    REQUEST_METHOD="$method" QUERY_STRING="$query" CONTENT_LENGTH=${#body} \
    CONTENT_TYPE=application/x-www-form-urlencoded SCRIPT_NAME=/HoralogWeb.exe \
    SERVER_NAME=127.0.0.1 SERVER_PORT=80 HTTP_HOST=127.0.0.1 HTTP_COOKIE="$cookie" \
    "$work/$site/HoralogWeb.exe"
}

cookie_of() {
  cgi "$1" POST "" "Page=Login&LoginID=alice&password=alice" |
    sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r'
}

used_cookie=$(cookie_of used)
[ -n "$used_cookie" ] || bench_fail "login failed"

# Saves of 52 weeks in turn, each a few cells: every save rewrites its week.
bodies=()
for w in $(seq 0 51); do
  day=$(date -d "2030-01-07 + $((w * 7)) days" +%F)
  bodies+=("Page=TSheet&Submit=save&TSDate=$day&D-1-0=8&D-2-0=7.5&Comments-0=bench+$w&D-3-1=1")
done
echo "Saving $saves weeks through the program..."
started=$(date +%s)
for ((i = 0; i < saves; i++)); do
  cgi used POST "" "${bodies[i % 52]}" "$used_cookie" >"$work/saved"
  # One save in a hundred (and the first) looked at: the week, not an error.
  ((i % 100)) || bench_check_cgi "save $i" 'name="D-1-0"' "$work/saved"
done
db="$work/used/TSData/horalog.db"
echo "  $(( $(date +%s) - started )) s; $(sqlite3 "$db" "SELECT COUNT(*) FROM EmployeeTime WHERE Comments LIKE 'bench%'") bench rows;" \
  "write-ahead log $(stat -c %s "$db-wal" 2>/dev/null || echo 0) bytes"
cgi used GET "Page=TSheet&Submit=load&TSDate=2030-01-07" "" "$used_cookie" >"$work/page"
bench_check_cgi "the timesheet page after the saves" 'name="D-1-0"' "$work/page"

fresh_cookie=$(cookie_of fresh)
request() {  # the hyperfine command of one request on one site
  local site=$1 query=$2 cookie=${3:-}
  echo "env -i -C $work/$site REQUEST_METHOD=GET QUERY_STRING=$query SCRIPT_NAME=/HoralogWeb.exe" \
       "SERVER_NAME=127.0.0.1 HTTP_HOST=127.0.0.1 ${cookie:+HTTP_COOKIE=$cookie} $work/$site/HoralogWeb.exe"
}
sheet='Page=TSheet&Submit=load&TSDate=2031-06-04'  # a week without rows on both
# Each timed request answered once as it is timed: the page it should be.
for site in fresh used; do
  c=$fresh_cookie; [ $site = used ] && c=$used_cookie
  read -ra command <<<"$(request $site '')"; "${command[@]}" >"$work/signin"
  bench_check_cgi "sign-in page ($site)" 'name="LoginID"' "$work/signin"
  read -ra command <<<"$(request $site "$sheet" "$c")"; "${command[@]}" >"$work/sheet"
  bench_check_cgi "timesheet page ($site)" 'name="D-1-0"' "$work/sheet"
done
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
  -n "sign-in page, fresh" "$(request fresh '')" \
  -n "sign-in page, after $saves saves" "$(request used '')" \
  -n "timesheet page, fresh" "$(request fresh "$sheet" "$fresh_cookie")" \
  -n "timesheet page, after $saves saves" "$(request used "$sheet" "$used_cookie")" >/dev/null
echo "load average $(bench_load)"
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
for x in r:
    print(f"{x['command']:<40} {x['mean'] * 1000:7.2f} ms  (median {x['median'] * 1000:.2f})")
print(f"ratio sign-in page   used/fresh  {r[1]['mean'] / r[0]['mean']:.2f}")
print(f"ratio timesheet page used/fresh  {r[3]['mean'] / r[2]['mean']:.2f}")
PY
