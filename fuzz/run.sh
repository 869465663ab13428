#!/usr/bin/env bash
# Builds every fuzz/*_fuzzer.cpp with clang's libFuzzer and AddressSanitizer
# and runs each for a bounded time (FUZZ_SECONDS, default 60).
#
# A fuzzer names what it needs in comment lines of its own:
#   // fuzz-sources: src/platform/sys/*.cpp src/x/y.cpp   (globs from the project root;
#                                                          *_test.cpp files are left out)
#   // fuzz-libs: -lpugixml
# Findings (crash-*, leak-*, timeout-*) are left in build/fuzz/<name>/ and make
# the run fail; the corpus there grows from run to run.
# usage: fuzz/run.sh [name ...]      (default: every fuzzer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
out="$root/build/fuzz"
mkdir -p "$out"
cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi

fuzzers=()
if (($#)); then
  for n in "$@"; do fuzzers+=("$root/fuzz/${n%_fuzzer}_fuzzer.cpp"); done
else
  fuzzers=("$root"/fuzz/*_fuzzer.cpp)
fi

status=0
for src in "${fuzzers[@]}"; do
  name=$(basename "$src" .cpp)
  sources=()
  for pattern in $(sed -n 's|^// fuzz-sources:||p' "$src"); do
    for f in $root/$pattern; do
      case "$f" in *_test.cpp) ;; *) sources+=("$f") ;; esac
    done
  done
  libs=$(sed -n 's|^// fuzz-libs:||p' "$src")
  dir="$out/$name"
  mkdir -p "$dir/corpus"
  # Seeds: files named by "// fuzz-seeds: <glob>" (read at run time, never copied into the tree).
  # A path starting with ../ is looked for beside the tree, and one level
  # further up for a git worktree kept one folder deeper.
  for pattern in $(sed -n 's|^// fuzz-seeds:||p' "$src"); do
    for f in $root/$pattern $root/../$pattern; do [ -f "$f" ] && cp -n "$f" "$dir/corpus/" || true; done
  done
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "$src" "${sources[@]}" $libs -o "$dir/$name"
  echo "fuzz: running $name for ${seconds}s"
  if ! (cd "$dir" && "./$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 corpus >"$name.log" 2>&1); then
    echo "fuzz: $name FOUND A PROBLEM (see $dir/$name.log and the crash file there)" >&2
    tail -30 "$dir/$name.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^Done" "$dir/$name.log" | sed "s/^/fuzz: $name: /" || true
  fi
done
exit $status
