#!/bin/sh
# Runs the setup tool on a fresh SQLite installation: schema and demo data
# load, a second schema run and a second demo run are refused and change
# nothing, admin adds a login, a missing database file is not created by
# check. Usage: setup_test.sh <path to horalog-setup>
set -u
setup=$1
dir=$(mktemp -d /tmp/horalog-setup-test-XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/TSData"
ini="$dir/TSData/QXHoralog.ini"
printf '[Options]\r\nProtocol=sqlite\r\nDataBaseName=TSData/horalog.db\r\n' >"$ini"
fail=0
expect() {  # expect <exit status> <text in the output> <command...>
  want=$1 text=$2
  shift 2
  out=$("$@" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || ! printf '%s' "$out" | grep -qF -- "$text"; then
    echo "FAIL: $* -> status $got (want $want), output:"
    echo "$out"
    echo "(expected to contain: $text)"
    fail=1
  fi
}
expect 1 "database file not found: $dir/TSData/horalog.db" "$setup" --ini "$ini" check
[ -e "$dir/TSData/horalog.db" ] && { echo "FAIL: check created the database file"; fail=1; }
expect 0 "schema created: 18 tables" "$setup" --ini "$ini" schema demo
expect 0 "tables: 18 of 18" "$setup" --ini "$ini" check
expect 1 "already has tables of the schema" "$setup" --ini "$ini" schema
expect 0 "upgrade: nothing to do" "$setup" --ini "$ini" upgrade
expect 1 "already has employees" "$setup" --ini "$ini" demo
expect 0 "administrator root added" "$setup" --ini "$ini" admin root 's3cr\et'
expect 1 "employee root already exists" "$setup" --ini "$ini" admin root other
expect 1 "must not be empty" "$setup" --ini "$ini" admin ' x' pw
expect 2 "unknown command" "$setup" --ini "$ini" check scheme
expect 1 "settings file not found" "$setup" --ini "$dir/nope.ini" check
if ! command -v sqlite3 >/dev/null; then
  echo "sqlite3 (the command-line shell) is not installed: the row checks are skipped"
  [ $fail = 0 ] && echo "setup test passed"
  exit $fail
fi
rows=$(sqlite3 "$dir/TSData/horalog.db" "SELECT COUNT(*) FROM Employees WHERE Level='A' AND Active=1;
  SELECT Password FROM Employees WHERE EmployeeID='root';
  SELECT COUNT(*) > 0 FROM EmployeeTime WHERE Approved=1;
  SELECT COUNT(*) > 0 FROM EmployeeTime WHERE Submitted=1 AND Approved=0;
  SELECT COUNT(*) > 0 FROM Holidays WHERE DivisionID='SALES';
  SELECT typeof(ClientID) || '/' || ClientID FROM EmployeeTime WHERE BillingType=1 LIMIT 1;" 2>&1)
want=$(printf '2\ns3cr\\et\n1\n1\n1\ntext/')
if [ "$rows" != "$want" ]; then
  echo "FAIL: demo rows: got"; echo "$rows"; echo "want"; echo "$want"; fail=1
fi
# A database made before the sign-in tables gets them from upgrade, data kept.
sqlite3 "$dir/TSData/horalog.db" "DROP TABLE LoginFailures; DROP TABLE RevokedLogins;"
expect 0 "tables: 16 of 18" "$setup" --ini "$ini" check
expect 0 "upgrade: created LoginFailures, RevokedLogins" "$setup" --ini "$ini" upgrade
expect 0 "tables: 18 of 18" "$setup" --ini "$ini" check
[ "$(sqlite3 "$dir/TSData/horalog.db" "SELECT Password FROM Employees WHERE EmployeeID='root'")" = 's3cr\et' ] ||
  { echo "FAIL: upgrade lost data"; fail=1; }
[ $fail = 0 ] && echo "setup test passed"
exit $fail
