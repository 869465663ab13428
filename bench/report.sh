#!/usr/bin/env bash
# Report engine benchmark (not a test): a master report with one group level
# and SUM footers over an SQLite table, exported to HTML, timed beside the
# sqlite3 shell writing the same query's rows as an HTML table, in the same
# run; then the engine's peak memory for 1,000 and for 100,000 rows.
# usage: report.sh <build dir> [rows (100000)] [rounds (3)]
set -euo pipefail
build=$(cd "$1" && pwd)
rows=${2:-100000}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
work=$(mktemp -d /tmp/horalog-report-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target report_bench >/dev/null
bench="$build/src/platform/report/report_bench"

db="$work/bench.db"
sqlite3 "$db" <<SQL
CREATE TABLE Hours(Id INTEGER PRIMARY KEY, Project TEXT, Employee TEXT, Day TEXT, Hours REAL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO Hours SELECT i, 'Project ' || (i / 500), 'Employee ' || (i % 37),
  date('2024-01-01', '+' || (i % 365) || ' days'), (i % 17) * 0.5 FROM n;
SQL
sql="SELECT Project, Employee, Day, Hours FROM Hours ORDER BY Project, Id"

# The template: title, page header and footer, one group with a SUM footer,
# a summary with the grand total.
memo() {  # left top width text [extra]
  printf '<TfrxMemoView Name="M%s" Left="%s" Top="%s" Width="%s" Height="18" Text="%s" %s/>' \
    "$RANDOM" "$1" "$2" "$3" "$4" "${5:-}"
}
f() { printf '[frxDBDataset1.&#34;%s&#34;]' "$1"; }
cat > "$work/bench.fr3" <<XML
<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><Datasets><item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/></Datasets>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
<TfrxReportTitle Name="Title" Top="0" Height="30">$(memo 0 0 500 "Hours by project" 'Font.Height="-20" Font.Style="1"')</TfrxReportTitle>
<TfrxPageHeader Name="PH" Top="40" Height="20">$(memo 0 0 300 "Project / employee")$(memo 300 0 120 "Day")$(memo 420 0 100 "Hours" 'HAlign="haRight"')</TfrxPageHeader>
<TfrxGroupHeader Name="GH" Top="70" Height="22" Condition="frxDBDataset1.&#34;Project&#34;">$(memo 0 2 500 "$(f Project)" 'Font.Style="1"')</TfrxGroupHeader>
<TfrxMasterData Name="MD" Top="100" Height="18" DataSet="frxDBDataset1" DataSetName="frxDBDataset1">$(memo 20 0 280 "$(f Employee)")$(memo 300 0 120 "$(f Day)")$(memo 420 0 100 "$(f Hours)" 'HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2f"')</TfrxMasterData>
<TfrxGroupFooter Name="GF" Top="130" Height="22">$(memo 300 0 120 "Total")$(memo 420 0 100 "[SUM(&lt;frxDBDataset1.&#34;Hours&#34;&gt;, MD) #n%2.2f]" 'HAlign="haRight" Frame.Typ="4"')</TfrxGroupFooter>
<TfrxReportSummary Name="RS" Top="160" Height="22">$(memo 300 0 120 "Grand total")$(memo 420 0 100 "[SUM(&lt;frxDBDataset1.&#34;Hours&#34;&gt;, MD) #n%2.2f]" 'HAlign="haRight"')</TfrxReportSummary>
<TfrxPageFooter Name="PF" Top="200" Height="20">$(memo 420 0 100 "Page [Page#]" 'HAlign="haRight"')</TfrxPageFooter>
</TfrxReportPage></TfrxReport>
XML

# Wall time and processor time (user + system) of each command; on a shared
# machine the processor time is the steadier figure.
timed() {  # output-file command...
  local out=$1; shift
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" > "$out"
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' "$work/time.txt"
}
best_sqlite=999999 best_engine=999999 cpu_sqlite=999999 cpu_engine=999999
for ((r = 1; r <= rounds; r++)); do
  read -r s sc < <(timed "$work/sqlite.html" sqlite3 -html "$db" "$sql")
  read -r e ec < <(timed "$work/run.txt" "$bench" "$db" "$work/bench.fr3" "$work/report.html" "$sql")
  ((s < best_sqlite)) && best_sqlite=$s
  ((e < best_engine)) && best_engine=$e
  ((sc < cpu_sqlite)) && cpu_sqlite=$sc
  ((ec < cpu_engine)) && cpu_engine=$ec
  echo "round $r: sqlite3 -html ${s} ms (cpu ${sc} ms), report engine ${e} ms (cpu ${ec} ms; $(cat "$work/run.txt"))"
done
grep -q "Grand total" "$work/report.html" || bench_fail "the report's output is incomplete"
[ "$(grep -c '<TR>' "$work/sqlite.html")" -ge "$rows" ] || bench_fail "sqlite3 -html wrote fewer rows than $rows"
echo "load average $(bench_load)"
echo "rows: $rows; sqlite3 -html: ${best_sqlite} ms, cpu ${cpu_sqlite} ms ($(du -k "$work/sqlite.html" | cut -f1) KB);" \
  "engine: ${best_engine} ms, cpu ${cpu_engine} ms ($(du -k "$work/report.html" | cut -f1) KB)"
awk -v e="$best_engine" -v s="$best_sqlite" -v ec="$cpu_engine" -v sc="$cpu_sqlite" 'BEGIN {
  printf "time ratio engine / sqlite3 -html: wall %.2f, cpu %.2f (goal: at most 3)\n", e / (s > 0 ? s : 1), ec / (sc > 0 ? sc : 1) }'

small=$("$bench" "$db" "$work/bench.fr3" "$work/small.html" "$sql LIMIT 1000" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
large=$("$bench" "$db" "$work/bench.fr3" "$work/large.html" "$sql" | sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p')
echo "peak RSS: 1,000 rows ${small} KB; $rows rows ${large} KB"
awk -v l="$large" -v s="$small" 'BEGIN { printf "memory ratio: %.2f (goal: at most 2)\n", l / s }'
