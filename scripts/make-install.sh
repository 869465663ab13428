#!/usr/bin/env bash
# Lays out a working installation: the executable beside TSData/, TSFiles/,
# TSReports/ and Temp/. Page templates and images are refreshed; the settings
# file and the database are created only when missing, never overwritten.
# usage: make-install.sh <build dir> <installation dir>
set -euo pipefail
build=$1
dest=$2
src=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$dest"/{TSData,TSFiles,TSReports,Temp}
install -m 0755 "$build/src/app/HoralogWeb.exe" "$dest/HoralogWeb.exe"
# The PDF drawing helper the report engine starts for PDF exports.
if [ -x "$build/src/platform/report/horalog-pdf" ]; then
  install -m 0755 "$build/src/platform/report/horalog-pdf" "$dest/horalog-pdf"
fi
# The barcode helper (libzint) the report engine starts for barcodes.
if [ -x "$build/src/platform/report/horalog-barcode" ]; then
  install -m 0755 "$build/src/platform/report/horalog-barcode" "$dest/horalog-barcode"
fi
cp -R "$src/site/TSFiles/." "$dest/TSFiles/"
if [ -d "$src/site/TSReports" ]; then cp -R "$src/site/TSReports/." "$dest/TSReports/"; fi
for f in "$src"/site/*.lng; do [ -e "$dest/$(basename "$f")" ] || cp "$f" "$dest/"; done
for f in "$src"/site/TSData/*; do
  [ -e "$dest/TSData/$(basename "$f")" ] || cp "$f" "$dest/TSData/"
done

# The embedded database of the shipped settings: created with the demo
# company the first time only.
ini="$dest/TSData/QXHoralog.ini"
protocol=$(sed -n 's/^Protocol=\(.*\)\r\{0,1\}$/\1/p' "$ini" | tr -d '\r' | head -1)
dbname=$(sed -n 's/^DataBaseName=\(.*\)\r\{0,1\}$/\1/p' "$ini" | tr -d '\r' | head -1)
case "$protocol" in
  sqlite|sqlite-3)
    case "$dbname" in /*) db=$dbname ;; *) db="$dest/$dbname" ;; esac
    if [ ! -e "$db" ]; then
      echo "Creating the database $db with the demo company"
      "$build/src/app/horalog-setup" --ini "$ini" schema demo
    else
      # A database made by an earlier version gets the tables added since.
      "$build/src/app/horalog-setup" --ini "$ini" upgrade >/dev/null
    fi
    ;;
esac
