#!/usr/bin/env bash
# Benchmark (not a test): the CPU time of reading a posted timesheet grid,
# 4,000 rows against 32,000 rows in the same run. Reading costs in proportion
# to the fields posted, so the ratio should stay near 8.
# usage: grid_post.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
site=$(mktemp -d /tmp/horalog-gridbench-XXXXXX)
trap 'rm -rf "$site"' EXIT
bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null

cgi() {  # method body cookie -> output of the program
  (cd "$site" && env -i REQUEST_METHOD="$1" CONTENT_LENGTH="${#2}" \
    CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE="$3" REMOTE_ADDR=127.0.0.1 \
    SCRIPT_NAME=/HoralogWeb.exe ./HoralogWeb.exe <<<"$2")
}
cookie=$(cgi POST 'Page=Login&LoginID=alice&password=alice' '' |
  sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
[ -n "$cookie" ] || bench_fail "the benchmark login failed"

seconds() {  # rows -> CPU seconds of one save of that many grid rows without hours
  local body
  body=$(python3 -c "
import sys
n = int(sys.argv[1])
print('Page=TSheet&Submit=save&TSDate=2020-01-06&' + '&'.join(
    'Client-%d=&Project-%d=&Task-%d=&Comments-%d=&D-1-%d=' % (r, r, r, r, r) for r in range(n)), end='')
" "$1")
  local file="$site/.body"
  printf '%s' "$body" >"$file"
  local TIMEFORMAT='%U %S'
  { time (cd "$site" && env -i REQUEST_METHOD=POST CONTENT_LENGTH=${#body} \
      CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE="$cookie" REMOTE_ADDR=127.0.0.1 \
      SCRIPT_NAME=/HoralogWeb.exe ./HoralogWeb.exe <"$file" >"$site/.out"); } 2>"$site/.time"
  # The save must have been read and answered with the week, not an error.
  bench_check_cgi "save of $1 grid rows" 'name="TSDate"' "$site/.out"
  awk '{print $1 + $2}' "$site/.time"
}
small=$(seconds 4000)
large=$(seconds 32000)
echo "load average $(bench_load)"
echo "grid post: 4,000 rows ${small} s CPU, 32,000 rows ${large} s CPU, ratio $(awk -v a="$small" -v b="$large" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }') (linear: 8)"
