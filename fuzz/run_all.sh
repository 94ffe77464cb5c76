#!/usr/bin/env bash
# Runs every fuzz program for MINUTES minutes, JOBS at a time (default 3), each on a copy of its
# seeds in fuzz/corpus/<program>/ so that the checked-in seeds stay as they are. Everything the
# runs make (grown corpora, logs, inputs that broke something) goes to OUT (default
# build-fuzz/runs/). Ends with a table: program, executions, findings; exits 1 when a program
# found something (its inputs are in OUT/<program>/findings/), 0 when none did.
#   fuzz/run_all.sh MINUTES [JOBS] [PROGRAM...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=${1:?usage: fuzz/run_all.sh MINUTES [JOBS] [PROGRAM...]}
jobs=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
bin=${KAURI_FUZZ_BUILD:-$root/build-fuzz}/fuzz
out=${KAURI_FUZZ_OUT:-$root/build-fuzz/runs}

if [[ $# -gt 0 ]]; then
  programs=("$@")
else
  programs=()
  for source in "$root"/fuzz/*_fuzz.cpp; do programs+=("$(basename "$source" .cpp)"); done
fi
for program in "${programs[@]}"; do
  if [[ ! -x "$bin/$program" ]]; then
    echo "$bin/$program is not built (see fuzz/README.md)" >&2
    exit 2
  fi
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run() {
  local program=$1 dir=$out/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  if [[ -d "$root/fuzz/corpus/$program" ]]; then cp -r "$root/fuzz/corpus/$program/." "$dir/corpus/"; fi
  # A finding does not end the run: -fork=1 keeps going and leaves every breaking input in findings/.
  (cd "$dir" && "$bin/$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -max_total_time=$((minutes * 60)) -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
     -artifact_prefix="$dir/findings/" corpus >"$dir/log" 2>&1) || true
}

for program in "${programs[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  echo "running $program for $minutes min"
  run "$program" &
done
wait

printf '%-26s %12s %9s\n' program executions findings
found=()
for program in "${programs[@]}"; do
  dir=$out/$program
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -n1 || true)
  if [[ -z "$execs" ]]; then
    execs=$(grep -oE '^#[0-9]+' "$dir/log" | tail -n1 | tr -d '#' || true)
  fi
  findings=$(find "$dir/findings" -type f | wc -l)
  printf '%-26s %12s %9s\n' "$program" "${execs:-?}" "$findings"
  if [[ $findings -gt 0 ]]; then found+=("$program"); fi
done
if [[ ${#found[@]} -gt 0 ]]; then
  echo "findings in: ${found[*]} (see $out/<program>/findings/)" >&2
  exit 1
fi
