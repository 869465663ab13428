#!/usr/bin/env bash
# Serves an installation with lighttpd on 127.0.0.1 in the foreground.
# usage: run-lighttpd.sh <installation dir> [port]   (Ctrl-C stops it)
# With --background, starts it and returns once it answers (tests, benchmarks);
# stop it with: kill $(cat <installation>/.run/lighttpd.pid)
set -euo pipefail
background=0
if [ "${1:-}" = "--background" ]; then background=1; shift; fi
site=$(cd "$1" && pwd)
port=${2:-8080}
run="$site/.run"
mkdir -p "$run"
conf="$run/lighttpd.conf"
sed -e "s|@SITE@|$site|g" -e "s|@PORT@|$port|g" -e "s|@RUN@|$run|g" \
  "$(dirname "$0")/lighttpd.conf.in" > "$conf"
lighttpd -tt -f "$conf" >/dev/null
if ((background)); then
  lighttpd -f "$conf"
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then exit 0; fi
    sleep 0.05
  done
  echo "lighttpd did not start; see $run/error.log" >&2
  exit 1
fi
cat <<MSG

  Horalog is running at  http://127.0.0.1:$port/HoralogWeb.exe
  Demo logins (id / password): admin/admin (administrator), manager/manager (manager),
                               alice/alice, bob/bob, carol/carol (employees)
  Installation: $site      Stop with Ctrl-C.

MSG
exec lighttpd -D -f "$conf"
