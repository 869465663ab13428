#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent, and quiet when
# everything is already there. Run as root (CI and `make` do).
# usage: install-deps.sh [serve|test]
#   serve: what building and serving needs (`make run`): compiler, libraries,
#          the PDF and barcode libraries, lighttpd;
#   test (the default): everything, for `make test`, `make bench` and
#          `make fuzz`: the above plus the database servers (MariaDB with
#          Galera, PostgreSQL), ODBC drivers, Chromium, wrk and hyperfine.
set -euo pipefail
mode=${1:-test}
serve=(
  g++ cmake ninja-build pkg-config make
  libsqlite3-dev libsodium-dev libfcgi-dev libpugixml-dev nlohmann-json3-dev
  # The server databases' client headers (the libraries load on demand).
  libmariadb-dev libpq-dev unixodbc-dev
  libcairo2-dev libpango1.0-dev libzint-dev fonts-liberation2
  # The build configures its unit tests too, so it needs GoogleTest's headers.
  libgtest-dev
  lighttpd
)
test=(
  sqlite3 libfcgi-bin poppler-utils clang libclang-rt-14-dev
  unixodbc tdsodbc libsqliteodbc
  mariadb-server mariadb-client postgresql galera-4 rsync
  chromium chromium-driver nodejs
  wrk hyperfine time
)
case "$mode" in
  serve) packages=("${serve[@]}") ;;
  test) packages=("${serve[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [serve|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "error: missing packages (${missing[*]}); run as root or install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
