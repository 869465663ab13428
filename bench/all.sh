#!/usr/bin/env bash
# The benchmarks of `make bench`, one after the other; the first that fails
# (a response that was not what it should be) stops the run.
# usage: all.sh <build dir>
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
echo "Benchmarks of $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?') on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The FastCGI processes' memory after 100,000 requests is measured on SQLite
# only: on a server database at today's rates it would take an hour.
for b in sqlite mysql postgresql; do
  echo; echo "== pages, $b"
  rss=0; [ "$b" = sqlite ] && rss=${RSS_REQUESTS:-100000}
  BACKEND=$b RSS_REQUESTS=$rss bash "$here/run.sh" "$build"
done
echo; echo "== the FastCGI page on the three databases, side by side"; bash "$here/servers.sh" "$build"
echo; echo "== posted grid"; bash "$here/grid_post.sh" "$build"
echo; echo "== time-row editor"; bash "$here/datamgr.sh" "$build"
echo; echo "== report engine"; bash "$here/report.sh" "$build"
echo; echo "== reports through the web server"; bash "$here/reports.sh" "$build"
echo; echo "== write-ahead log"; bash "$here/wal.sh" "$build"
echo; echo "== load (whole weeks, banked time)"; CLIENTS=10 bash "$here/load.sh" "$build" 30
echo; echo "== a week through the JSON API and the page (FastCGI)"; bash "$here/api.sh" "$build"
