#!/usr/bin/env bash
# Serves an installation with lighttpd on 127.0.0.1 in the foreground.
# usage: run-lighttpd.sh [--background] <installation dir> [port]   (Ctrl-C stops it)
# MODE=cgi (the default) runs HoralogWeb.exe once per request; MODE=fastcgi
# keeps FASTCGI_PROCS (default 2) processes of it serving.
# With --background, starts it and returns once it answers (tests, benchmarks);
# stop it with: kill $(cat <installation>/.run/lighttpd.pid)
set -euo pipefail
background=0
if [ "${1:-}" = "--background" ]; then background=1; shift; fi
site=$(cd "$1" && pwd)
port=${2:-8080}
mode=${MODE:-cgi}
here=$(cd "$(dirname "$0")" && pwd)
case "$mode" in
  cgi | fastcgi) ;;
  *) echo "MODE must be cgi or fastcgi, not $mode" >&2; exit 2 ;;
esac
run="$site/.run"
mkdir -p "$run"
conf="$run/lighttpd.conf"
fill() {
  sed -e "s|@SITE@|$site|g" -e "s|@PORT@|$port|g" -e "s|@RUN@|$run|g" \
    -e "s|@PROCS@|${FASTCGI_PROCS:-2}|g" "$1"
}
fill "$here/program-$mode.conf.in" > "$run/program.conf"
fill "$here/lighttpd.conf.in" > "$conf"

# Started as root, lighttpd binds its port and then serves (and runs the
# program) as an unprivileged user that owns the installation's writable
# folders; settings, database and key are readable by that user alone.
if [ "$(id -u)" = 0 ]; then
  user=${HORALOG_USER:-horalog}
  if ! id -u "$user" >/dev/null 2>&1; then
    # Another run may have created it meanwhile.
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null
  fi
  if runuser -u "$user" -- test -r "$site/HoralogWeb.exe"; then
    chown -R "$user:$user" "$site/TSData" "$site/Temp" "$run"
    chmod 0750 "$site/TSData" "$site/Temp"
    find "$site/TSData" -maxdepth 1 -type f \( -name '*.ini' -o -name '*.db' -o -name '*.db-*' \
      -o -name '*.key' -o -name '*.log' \) -exec chmod 0600 {} +
    printf 'server.username  = "%s"\nserver.groupname = "%s"\n' "$user" "$user" >>"$conf"
  else
    echo "WARNING: user $user cannot reach $site (a parent folder is not searchable by" >&2
    echo "         others), so lighttpd serves as root. Put the installation elsewhere," >&2
    echo "         e.g. SITE=/srv/horalog make run, to serve as $user." >&2
  fi
fi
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

  Horalog is running at  http://127.0.0.1:$port/HoralogWeb.exe  ($mode)
  Demo logins (id / password): admin/admin (administrator), manager/manager (manager),
                               alice/alice, bob/bob, carol/carol (employees)
  Installation: $site      Stop with Ctrl-C.

MSG
exec lighttpd -D -f "$conf"
