#!/usr/bin/env bash
# Reports benchmark (not a test): the hours-by-client-and-project report over
# 1,000,000 time rows, run through lighttpd (CGI start, filter, query, layout,
# HTML and PDF export, CSV download file), timed beside the sqlite3 shell
# running the report's final statement on the same database, in one run.
# usage: reports.sh <build dir> [rows (1000000)] [runs (5)]
set -euo pipefail
build=$(cd "$1" && pwd)
rows=${2:-1000000}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
site=$(mktemp -d /tmp/horalog-reports-bench-XXXXXX)
chmod 755 "$site"
port=$(bash "$root/scripts/free-port.sh")
trap '[ -f "$site/.run/lighttpd.pid" ] && kill "$(cat "$site/.run/lighttpd.pid")"; rm -rf "$site"' EXIT

bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
db="$site/TSData/horalog.db"
echo "Loading the benchmark company, scaled to $rows time rows..."
sqlite3 "$db" < "$here/gen_data.sql"
# More of the same company: copies of its rows under further employee ids.
sqlite3 "$db" <<SQL
WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 10)
INSERT INTO EmployeeTime (EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments,
                          Submitted, Approved, ProjectApproved, BillingType, Invoice, Archived)
  SELECT EmployeeID || 'x' || j, Date, ClientID, ProjectID, TaskID, Hours, Comments, Submitted,
         Approved, ProjectApproved, BillingType, Invoice, Archived
  FROM k, (SELECT * FROM EmployeeTime ORDER BY ID)
  LIMIT max(0, $rows - (SELECT COUNT(*) FROM EmployeeTime));
ANALYZE;
SQL
echo "  $(sqlite3 "$db" 'SELECT COUNT(*) FROM EmployeeTime') time rows"

bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port" >/dev/null
url="http://127.0.0.1:$port/HoralogWeb.exe"
cookie=$(curl -s -D - -o /dev/null -d 'Page=Login&LoginID=admin&password=admin' "$url" |
  sed -n 's/^Set-Cookie: \(LoginIDCookie=[^;]*\).*/\1/p' | tr -d '\r')
[ -n "$cookie" ] || bench_fail "the benchmark login failed"

from=2000-01-01
to=2099-12-31
form="Page=Reports&Report=Hours%20by%20client%20and%20project&FromDate=$from&ToDate=$to"
# The template's statement with the condition the filter inserts for an
# administrator choosing only the period.
template="$site/TSReports/Hours by client and project.fr3"
statement=$(python3 - "$template" "$from" "$to" <<'PY'
import html, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
sql = html.unescape(re.search(r'<item Name="SQL" Value="([^"]*)"', text).group(1))
at = sql.upper().index("GROUP BY ")
print(sql[:at] + "AND Date Between '%s' And '%s' " % (sys.argv[2], sys.argv[3]) + sql[at:])
PY
)
bench_check "report page" "Grand total" -H "Cookie: $cookie" -d "$form" "$url"
curl -s -H "Cookie: $cookie" -d "$form" "$url" | grep -q 'id="rp-pdf"' ||
  echo "(the PDF export is not available here: timed without it)"
echo "statement: $statement"
echo "report rows: $(sqlite3 "$db" "$statement" | wc -l)"

hyperfine -N --warmup 1 --runs "$runs" --export-json "$site/times.json" \
  -n "report through lighttpd" "curl -s --fail -o /dev/null -H 'Cookie: $cookie' -d '$form' $url" \
  -n "bare SQL with sqlite3" "sqlite3 $db \"$statement\"" >/dev/null
bench_check "report page after the runs" "Grand total" -H "Cookie: $cookie" -d "$form" "$url"
echo "load average $(bench_load)"
python3 - "$site/times.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
report, bare = r["report through lighttpd"], r["bare SQL with sqlite3"]
for name, x in (("report through lighttpd", report), ("bare SQL with sqlite3", bare)):
    print("%-26s mean %7.1f ms  (min %7.1f, max %7.1f)" % (name, x["mean"] * 1e3, x["min"] * 1e3, x["max"] * 1e3))
print("ratio report / bare SQL   %.2f" % (report["mean"] / bare["mean"]))
PY
