# Shared by the benchmarks (sourced): a figure is reported only for responses
# that succeeded, and every table carries the load average it was taken at.

# Stops the whole benchmark with a message on stderr.
bench_fail() {
  echo "BENCHMARK FAILED: $*" >&2
  exit 1
}

# The machine's load average (1, 5, 15 minutes), as printed beside a table.
bench_load() {
  cut -d' ' -f1-3 /proc/loadavg
}

# Runs wrk with the given arguments and prints its output, or stops the
# benchmark when any response was not 2xx/3xx (wrk's "Non-2xx or 3xx
# responses"), a socket error occurred or nothing was answered.
bench_wrk_output() {
  local out rate bad errors
  # A response slower than wrk's default 2 s (a CGI write waiting for a lock
  # under load) is still a response: only one not back in 30 s is an error.
  out=$(wrk --timeout 30s "$@" 2>&1) || bench_fail "wrk $* exited with an error: $out"
  rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  bad=$(awk '/Non-2xx or 3xx responses/ {print $NF}' <<<"$out")
  errors=$(sed -n 's/.*Socket errors: \(.*\)/\1/p' <<<"$out")
  if [ -n "$bad" ] && [ "$bad" != 0 ]; then
    bench_fail "$bad responses were not 2xx/3xx: wrk ${*}"$'\n'"$out"
  fi
  if [ -n "$errors" ]; then
    bench_fail "socket errors ($errors): wrk ${*}"$'\n'"$out"
  fi
  if [ -z "$rate" ] || ! awk -v r="$rate" 'BEGIN { exit !(r > 0) }'; then
    bench_fail "no requests answered: wrk ${*}"$'\n'"$out"
  fi
  echo "$out"
}

# Requests per second of a checked wrk run.
#   bench_wrk -t2 -c2 -d5s [-H ...] [-s script.lua] url
bench_wrk() {
  local out
  out=$(bench_wrk_output "$@") || exit 1
  awk '/Requests\/sec/ {print $2}' <<<"$out"
}

# Requests answered in a checked wrk run.
bench_wrk_count() {
  local out
  out=$(bench_wrk_output "$@") || exit 1
  awk '/requests in/ {print $1}' <<<"$out"
}

# One request with curl; stops the benchmark unless the status is 2xx and the
# body matches the pattern (grep -E). Extra curl arguments come first.
#   bench_check <what> <pattern> [curl arguments...] <url>
bench_check() {
  local what=$1 pattern=$2 body status file
  shift 2
  file=$(mktemp /tmp/horalog-bench-check-XXXXXX)
  status=$(curl -s -o "$file" -w "%{http_code}" "$@") || true
  body=$(cat "$file"); rm -f "$file"
  case "$status" in
    2??) ;;
    *) bench_fail "$what: HTTP status ${status:-none (no answer)}"$'\n'"$(head -c 600 <<<"$body")" ;;
  esac
  grep -Eq -- "$pattern" <<<"$body" ||
    bench_fail "$what: the response lacks /$pattern/"$'\n'"$(head -c 600 <<<"$body")"
}

# The same for a CGI response read from a file (headers, blank line, body):
# no "Status:" other than 2xx, and the body matches the pattern.
#   bench_check_cgi <what> <pattern> <file>
bench_check_cgi() {
  local what=$1 pattern=$2 file=$3 status
  status=$(sed -n '1,/^\r\{0,1\}$/ s/^Status: \([0-9]*\).*/\1/p' "$file" | head -1)
  case "${status:-200}" in
    2??) ;;
    *) bench_fail "$what: CGI status $status"$'\n'"$(head -c 600 "$file")" ;;
  esac
  grep -Eq -- "$pattern" "$file" ||
    bench_fail "$what: the response lacks /$pattern/"$'\n'"$(head -c 600 "$file")"
}

# Sets key=value in the [Options] section of an installation's settings.
#   bench_set_ini <ini file> <key> <value>
bench_set_ini() {
  sed -i "/^$2=/d" "$1"
  sed -i "s|^\[Options\]\r\{0,1\}$|&\n$2=$3\r|" "$1"
}

# Statements against a throwaway server started by bench_server_company
# (its directory names it), values tab-separated without headers.
#   bench_server_sql <backend> <dbwork> <sql>
bench_server_sql() {
  local user pass port
  read -r user pass port <"$2/cred"
  case "$1" in
    mysql) mariadb --no-defaults --socket="$2/my/mysqld.sock" -u"$user" -p"$pass" -N -B horalog -e "$3" ;;
    postgresql) PGPASSWORD="$pass" psql -X -q -t -A -h "$2/pg" -p "$port" -U "$user" -d horalog \
      -v ON_ERROR_STOP=1 -c "$3" ;;
  esac
}

# Stops the throwaway server of a directory and removes it.
bench_server_stop() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  bash "$root/scripts/mariadb-test-server.sh" stop "$1" >/dev/null 2>&1 || true
  bash "$root/scripts/postgres-test-server.sh" stop "$1" >/dev/null 2>&1 || true
  rm -rf "$1"
}

# Starts a throwaway MariaDB or PostgreSQL server in dbwork, reached through
# its socket, points the installation's settings at it, creates the schema
# with the setup tool and copies every table of the SQLite company into it.
#   bench_server_company <backend> <build dir> <ini> <SQLite file> <dbwork> <port>
bench_server_company() {
  local backend=$1 build=$2 ini=$3 lite=$4 dbwork=$5 dbport=$6 root user pass t f cols
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  case "$backend" in
    mysql)
      IFS=: read -r _ _ user pass < <(bash "$root/scripts/mariadb-test-server.sh" start "$dbwork" "$dbport")
      echo "$user $pass $dbport" >"$dbwork/cred"
      mariadb --no-defaults --socket="$dbwork/my/mysqld.sock" -u"$user" -p"$pass" \
        -e "CREATE DATABASE horalog CHARACTER SET utf8mb4"
      bench_set_ini "$ini" Protocol mysql; bench_set_ini "$ini" IPAddr "$dbwork/my/mysqld.sock"
      ;;
    postgresql)
      IFS=: read -r _ _ user pass < <(bash "$root/scripts/postgres-test-server.sh" start "$dbwork" "$dbport")
      echo "$user $pass $dbport" >"$dbwork/cred"
      PGPASSWORD="$pass" psql -X -q -h "$dbwork/pg" -p "$dbport" -U "$user" -d postgres -c "CREATE DATABASE horalog"
      bench_set_ini "$ini" Protocol postgresql; bench_set_ini "$ini" IPAddr "$dbwork/pg"
      bench_set_ini "$ini" Port "$dbport"
      ;;
    *) bench_fail "no server database called $backend" ;;
  esac
  bench_set_ini "$ini" DataBaseName horalog
  bench_set_ini "$ini" DBUserName "$user"; bench_set_ini "$ini" DBPassword "$pass"
  "$build/src/app/horalog-setup" --ini "$ini" schema >/dev/null
  # Every table of the SQLite company, as CSV with \N for NULL.
  for t in $(sqlite3 "$lite" "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'"); do
    [ "$(sqlite3 "$lite" "SELECT COUNT(*) FROM \"$t\"")" -gt 0 ] || continue
    f="$dbwork/$t.csv"
    sqlite3 -csv -nullvalue '\N' "$lite" "SELECT * FROM \"$t\"" >"$f"
    cols=$(sqlite3 "$lite" "SELECT group_concat(name, ',') FROM pragma_table_info('$t')")
    if [ "$backend" = mysql ]; then
      bench_server_sql mysql "$dbwork" "SET foreign_key_checks=0; DELETE FROM \`$t\`;
        LOAD DATA LOCAL INFILE '$f' INTO TABLE \`$t\` CHARACTER SET utf8mb4
        FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '\\\\' ($(sed 's/[^,]*/`&`/g' <<<"$cols"))"
    else
      bench_server_sql postgresql "$dbwork" "DELETE FROM $t" >/dev/null
      PGPASSWORD="$pass" psql -X -q -h "$dbwork/pg" -p "$dbport" -U "$user" -d horalog -v ON_ERROR_STOP=1 \
        -c "\\copy $t ($cols) FROM '$f' WITH (FORMAT csv, NULL '\\N')"
    fi
    rm -f "$f"
  done
  if [ "$backend" = mysql ]; then
    bench_server_sql mysql "$dbwork" "ANALYZE TABLE EmployeeTime, Projects, Tasks, Clients, Employees" >/dev/null
  else
    # The copied keys were given explicitly: the serial columns go on after them.
    bench_server_sql postgresql "$dbwork" "DO \$\$ DECLARE r record; BEGIN
      FOR r IN SELECT table_name AS t, column_name AS c FROM information_schema.columns
               WHERE table_schema = 'public' AND column_default LIKE 'nextval%' LOOP
        EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), COALESCE((SELECT MAX(%I) FROM %I), 0) + 1, false)',
                       r.t, r.c, r.c, r.t);
      END LOOP; END \$\$" >/dev/null
    bench_server_sql postgresql "$dbwork" "ANALYZE employeetime, projects, tasks, clients, employees" >/dev/null
  fi
}

# Adds the null FastCGI program (<site>/null.fcgi, built from null_fcgi.cpp)
# to a FastCGI installation's running lighttpd as /null.fcgi, two processes,
# and starts the server again with it.
#   bench_serve_null_fcgi <site>
bench_serve_null_fcgi() {
  local site=$1
  kill "$(cat "$site/.run/lighttpd.pid")"; sleep 0.5
  cat >>"$site/.run/program.conf" <<CONF
fastcgi.server += ( "/null.fcgi" => ( (
  "socket" => "$site/.run/null-fastcgi.sock", "bin-path" => "$site/null.fcgi",
  "max-procs" => 2, "check-local" => "disable" ) ) )
CONF
  lighttpd -f "$site/.run/lighttpd.conf"
  sleep 0.5
}
