# Concurrent week traffic and the invariants pay depends on, shared by the
# load benchmark (bench/load.sh) and the cluster test (tests/galera_test.sh).
# Sourced; the caller defines db_sql "<statement>" (tab-separated rows out).
#
# Employees e01..e12 save and submit weeks of their own; managers m1..m4
# approve and reject random weeks of theirs, so saves, approvals and
# rejections of one person race each other all the time. Afterwards:
#   - every week is whole: all rows of one employee's week come from one save;
#   - banked time adds up: each employee's BankedTime equals the sum, over the
#     weeks holding approved rows, of the week's hours less HoursPerWeek (40);
#   - every response succeeded (HTTP 2xx, no error page, no action refused
#     for a database error).

week_load_weeks=(2030-01-07 2030-01-14 2030-01-21 2030-01-28 2030-02-04 2030-02-11)

# The people of the run, added to a database holding the demo company, with
# no banked time. The installation's settings must say HoursPerWeek=40.
week_load_people() {
  local i
  db_sql "UPDATE Employees SET BankedTime=0" >/dev/null
  for i in $(seq -w 1 12); do
    db_sql "INSERT INTO Employees (EmployeeID,Name,DivisionID,Password,Level,Active,BankedTime) VALUES ('e$i','e$i','ENG','e$i','U',1,0)" >/dev/null
  done
  for i in 1 2 3 4; do
    db_sql "INSERT INTO Employees (EmployeeID,Name,DivisionID,Password,Level,Active,BankedTime) VALUES ('m$i','m$i','ENG','m$i','M',1,0)" >/dev/null
  done
}

# Whether a response body is an error page or a page refusing an action for a
# database error (a refusal the rules make, such as saving an approved week,
# is not one).
week_load_failed_page() {
  grep -Eq 'Unhandled Exception|Deadlock found|try restarting transaction|Lock wait timeout|WSREP' "$1"
}

# One client: signs in on the first node, then acts until `seconds` are up,
# each request sent to one of the nodes (program URLs) at random (the nodes
# share the cookie key); writes one line per response to <out>/log<n>: the
# status, with "-error" when the body was an error page.
#   week_load_client <n> <id> <manager 0|1> <seconds> <out dir> <url>...
week_load_client() {
  local n=$1 id=$2 manager=$3 secs=$4 out=$5
  shift 5
  local urls=("$@") jar="$out/jar$n" log="$out/log$n" k=0 end=$((SECONDS + secs))
  curl -s -o /dev/null -c "$jar" -d "Page=Login&LoginID=$id&password=$id" "${urls[0]}"
  while ((SECONDS < end)); do
    k=$((k + 1))
    local week=${week_load_weeks[RANDOM % ${#week_load_weeks[@]}]} body status
    local url=${urls[RANDOM % ${#urls[@]}]}
    if ((manager)); then
      local who; who=$(printf 'e%02d' $((RANDOM % 12 + 1)))
      local act=approve; ((RANDOM % 3 == 0)) && act=reject
      body="Page=TSheet&Submit=$act&EmployeeID=$who&TSDate=$week&BillingType=0"
    elif ((RANDOM % 4 == 0)); then
      body="Page=TSheet&Submit=submit&TSDate=$week&BillingType=0"
    else
      local h1=$((RANDOM % 12 + 1)) h2=$((RANDOM % 12 + 1)) h3=$((RANDOM % 12 + 1))
      body="Page=TSheet&Submit=save&TSDate=$week&BillingType=0&Client-0=ACME&Comments-0=c$n-$k"
      body+="&D-1-0=$h1&D-2-0=$h2&D-3-0=$h3&Client-1=GLOBEX&Comments-1=c$n-$k&D-4-0=&D-5-1=$h1"
    fi
    status=$(curl -s -o "$out/body$n" -w '%{http_code}' -b "$jar" -d "$body" "$url") || status=000
    if week_load_failed_page "$out/body$n"; then
      status="$status-error"
      cp "$out/body$n" "$out/error$n-$k.html"
    fi
    echo "$status" >>"$log"
  done
}

# <clients> clients for <seconds>, every fifth a manager, on the nodes given;
# waits for them all.
#   week_load_run <clients> <seconds> <out dir> <url>...
week_load_run() {
  local clients=$1 secs=$2 out=$3 n
  shift 3
  mkdir -p "$out"
  for n in $(seq 1 "$clients"); do
    if ((n % 5 == 0)); then
      week_load_client "$n" "m$((n / 5))" 1 "$secs" "$out" "$@" &
    else
      week_load_client "$n" "$(printf 'e%02d' $(((n - 1) % 12 + 1)))" 0 "$secs" "$out" "$@" &
    fi
  done
  wait
}

# Responses of a run: "<total> <not 2xx>".
week_load_responses() {
  local out=$1 total ok
  total=$(cat "$out"/log* | wc -l)
  ok=$(cat "$out"/log* | grep -c '^2..$' || true)
  echo "$total $((total - ok))"
}

# The stored weeks checked; prints a one-line verdict and fails when a week
# is mixed or an employee's banked time drifted (each on stderr).
#   week_load_verdict <out dir>
week_load_verdict() {
  local out=$1
  db_sql "SELECT EmployeeID, Date, Hours, Approved, Comments FROM EmployeeTime WHERE EmployeeID LIKE 'e%'" >"$out/rows"
  db_sql "SELECT EmployeeID, BankedTime FROM Employees WHERE EmployeeID LIKE 'e%'" >"$out/banked"
  python3 - "$out/rows" "$out/banked" <<'EOF'
import sys, datetime
rows, banked = sys.argv[1], sys.argv[2]
weeks = {}
for line in open(rows):
    emp, date, hours, approved, comments = line.rstrip('\n').split('\t')
    d = datetime.date.fromisoformat(date[:10])
    start = d - datetime.timedelta(days=d.weekday())
    w = weeks.setdefault((emp, start), {'hours': 0.0, 'approved': False, 'saves': set()})
    w['hours'] += float(hours)
    w['approved'] |= approved.strip() not in ('0', 'f', 'false', '')
    w['saves'].add(comments)
mixed = 0
for (emp, start), w in sorted(weeks.items()):
    if len(w['saves']) > 1:
        mixed += 1
        print(f"the week of {start} of {emp} mixes saves {sorted(w['saves'])}", file=sys.stderr)
expected = {}
for (emp, _), w in weeks.items():
    if w['approved']:
        expected[emp] = expected.get(emp, 0.0) + w['hours'] - 40
drift = 0
for line in open(banked):
    emp, value = line.rstrip('\n').split('\t')
    if abs(float(value or 0) - expected.get(emp, 0.0)) > 1e-6:
        drift += 1
        print(f"banked time of {emp}: {value}, approved weeks give {expected.get(emp, 0.0)}", file=sys.stderr)
approved = sum(1 for w in weeks.values() if w['approved'])
print(f"{len(weeks)} weeks ({approved} approved), {mixed} mixed, {drift} employees drifted")
sys.exit(1 if mixed or drift else 0)
EOF
}
