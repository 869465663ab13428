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
