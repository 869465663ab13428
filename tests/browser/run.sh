#!/usr/bin/env bash
# Browser tests: a fresh installation with the demo company, served by
# lighttpd on a free loopback port, driven by Debian's chromium.
# usage: run.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
site=$(mktemp -d /tmp/horalog-browser-XXXXXX)
chmod 755 "$site"
port=$(bash "$root/scripts/free-port.sh")

stop() {
  [ -f "$site/.run/lighttpd.pid" ] && kill "$(cat "$site/.run/lighttpd.pid")" 2>/dev/null || true
  if [ -z "${HORALOG_KEEP_TEST_DIRS:-}" ]; then rm -rf "$site"; fi
}
trap stop EXIT

if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi
bash "$root/scripts/make-install.sh" "$build" "$site" >/dev/null
bash "$root/deploy/run-lighttpd.sh" --background "$site" "$port"
BASE_URL="http://127.0.0.1:$port" SITE_DIR="$site" BUILD_DIR="$build" node "$here/run-all.js"
