#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent, and quiet when
# everything is already there. Run as root (CI and `make` do).
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config make
  libsqlite3-dev sqlite3 libsodium-dev libfcgi-dev libfcgi-bin libpugixml-dev libmariadb-dev libpq-dev
  nlohmann-json3-dev
  libcairo2-dev libpango1.0-dev libzint-dev poppler-utils clang libclang-rt-14-dev
  libgtest-dev
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  lighttpd mariadb-server mariadb-client postgresql
  chromium chromium-driver nodejs fonts-liberation2
  wrk hyperfine time
)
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
