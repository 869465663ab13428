#!/usr/bin/env bash
# Benchmark (not a test): one week read through FastCGI two ways, measured
# side by side in one run with wrk: the JSON API (GET /api/v1/weeks/...)
# with a personal token, and the timesheet page of the same week with the
# login cookie. The API builds no page, so it should be the cheaper: the
# ratio api/page should stay above 1. Every response is checked for a 2xx
# status and a marker of its body (the API's "weekStart", the grid's first
# day field); any other answer fails the run. The load average is printed
# before and after, as other work on the machine moves the figures.
# usage: api.sh <build dir> [seconds per measurement]
#   CONNECTIONS="1 2" api.sh build 5
set -euo pipefail
build=$(cd "$1" && pwd)
secs=${2:-5}
connections=${CONNECTIONS-1 2}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
site=$(mktemp -d /tmp/horalog-bench-api-XXXXXX)
chmod 755 "$site"
stop() {
  [ -f "$site/.run/lighttpd.pid" ] && kill "$(cat "$site/.run/lighttpd.pid")" 2>/dev/null || true
  sleep 0.5
  rm -rf "$site"
}
trap stop EXIT

bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
port=$(bash "$root/scripts/free-port.sh")
MODE=fastcgi FASTCGI_PROCS=2 bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port"
url="http://127.0.0.1:$port/HoralogWeb.exe"

# The demo company's alice: her cookie, and a token made on the token page.
cookie=$(curl -s -D - -o /dev/null -d 'Page=Login&LoginID=alice&password=alice' "$url" |
  sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
[ -n "$cookie" ] || bench_fail "the login of alice"
token=$(curl -s -H "Cookie: $cookie" -d 'Page=ApiTokens&Submit=create&Name=bench' "$url" |
  sed -n 's/.*id="api-token-value" value="\(hl_[0-9a-f]*\)".*/\1/p')
[ -n "$token" ] || bench_fail "no token made on the token page"

# The week of today, which the demo company fills.
week=$(date +%F)
api="$url/api/v1/weeks/alice/$week"
page="$url?Page=TSheet&Submit=load&TSDate=$week"
api_marker='"weekStart"'
page_marker='name="D-1-0"'

# Counts the responses that are not 2xx or lack the marker (wrk's argument).
cat >"$site/.run/check.lua" <<'EOF'
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) marker = args[1]; bad = 0; seen = 0 end
function response(status, headers, body)
  seen = seen + 1
  if status < 200 or status > 299 or not string.find(body, marker, 1, true) then bad = bad + 1 end
end
function done(summary, latency, requests)
  local b, n = 0, 0
  for _, t in ipairs(threads) do b = b + t:get("bad"); n = n + t:get("seen") end
  io.write(string.format("checked %d bad %d\n", n, b))
end
EOF

bench_check "the API's week" "$api_marker" -H "Authorization: Bearer $token" "$api"
bench_check "the timesheet page" "$page_marker" -H "Cookie: $cookie" "$page"

rate() {  # connections url header marker -> requests per second
  local out seen bad
  out=$(bench_wrk_output -t"$(($1 < 2 ? 1 : 2))" -c"$1" -d"${secs}s" -H "$3" \
    -s "$site/.run/check.lua" "$2" -- "$4") || exit 1
  read -r seen bad < <(awk '/^checked/ {print $2, $4}' <<<"$out")
  [ -n "$seen" ] && [ "$seen" -gt 0 ] && [ "$bad" -eq 0 ] ||
    bench_fail "${bad:-?} of ${seen:-?} responses from $2 were not 2xx with /$4/"
  awk '/Requests\/sec/ {print $2}' <<<"$out"
}

# A warm-up of each, not counted: both FastCGI processes have their files read.
secs_measured=$secs; secs=1
rate 2 "$page" "Cookie: $cookie" "$page_marker" >/dev/null
rate 2 "$api" "Authorization: Bearer $token" "$api_marker" >/dev/null
secs=$secs_measured

echo "load average before: $(bench_load)"
printf '%-5s %12s %12s %9s\n' conns 'page req/s' 'api req/s' api/page
for c in $connections; do
  p=$(rate "$c" "$page" "Cookie: $cookie" "$page_marker")
  a=$(rate "$c" "$api" "Authorization: Bearer $token" "$api_marker")
  awk -v c="$c" -v p="$p" -v a="$a" 'BEGIN { printf "%-5s %12.0f %12.0f %9.2f\n", c, p, a, (p > 0 ? a / p : 0) }'
done
echo "load average after: $(bench_load)"
