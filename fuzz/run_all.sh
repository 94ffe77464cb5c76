#!/usr/bin/env bash
# Runs every fuzz program for MINUTES minutes (0: until stopped), JOBS at a time (default 3), each
# on a copy of its seeds in fuzz/corpus/<program>/ so that the checked-in seeds stay as they are.
# Everything the runs make (grown corpora, logs, inputs that broke something) goes to OUT (default
# build-fuzz/runs/). Ends with a table: program, executions, findings and how the program ended;
# exits 1, naming them, when a program found something (its inputs are in OUT/<program>/findings/),
# did not end normally or left a sanitizer report in its log (OUT/<program>/log), 0 when none did,
# 2 on a bad argument.
#   fuzz/run_all.sh MINUTES [JOBS] [PROGRAM...]
set -euo pipefail

usage="usage: fuzz/run_all.sh MINUTES [JOBS] [PROGRAM...]
  MINUTES  whole minutes each program runs, 0 for no limit
  JOBS     programs run at once, 1 or more (default 3)"
refuse() {
  [[ -n $1 ]] && echo "fuzz/run_all.sh: $1" >&2
  echo "$usage" >&2
  exit 2
}
# A whole number of at most `digits` digits, read as decimal (leading zeros are no octal).
whole() {  # text, digits, what
  [[ $1 =~ ^[0-9]+$ ]] || refuse "$3 is a whole number, not \"$1\""
  local digits=${1#"${1%%[!0]*}"}
  [[ ${#digits} -le $2 ]] || refuse "$3 has more than $2 digits: \"$1\""
  echo $((10#$1))
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case ${1-} in -h | --help) echo "$usage"; exit 0 ;; esac
[[ $# -ge 1 ]] || refuse ""
minutes=$(whole "$1" 6 MINUTES) || exit 2
jobs=$(whole "${2:-3}" 4 JOBS) || exit 2
[[ $jobs -ge 1 ]] || refuse "JOBS is 1 or more, not \"$2\""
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
  local status=0
  (cd "$dir" && "$bin/$program" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -max_total_time=$((minutes * 60)) -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
     -artifact_prefix="$dir/findings/" corpus >"$dir/log" 2>&1) || status=$?
  echo "$status" >"$dir/status"
}

# A sanitizer's or libFuzzer's report of a fault.
report='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|MemorySanitizer|ThreadSanitizer|libFuzzer)'
report+='|WARNING: (MemorySanitizer|ThreadSanitizer)|runtime error:'

# How the run of a program ended: "normally", "status N" or "sanitizer report".
ending() {
  local dir=$1 status
  status=$(cat "$dir/status" 2>/dev/null || echo none)
  if [[ $status != 0 ]]; then
    echo "status $status"
  elif grep -qE "$report" "$dir/log" 2>/dev/null; then
    echo "sanitizer report"
  else
    echo normally
  fi
}

for program in "${programs[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  if [[ $minutes -eq 0 ]]; then echo "running $program until stopped"; else echo "running $program for $minutes min"; fi
  run "$program" &
done
wait

printf '%-26s %12s %9s  %s\n' program executions findings ended
found=()
for program in "${programs[@]}"; do
  dir=$out/$program
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" 2>/dev/null | grep -o '[0-9]*$' | tail -n1 || true)
  if [[ -z "$execs" ]]; then
    execs=$(grep -oE '^#[0-9]+' "$dir/log" 2>/dev/null | tail -n1 | tr -d '#' || true)
  fi
  findings=$(find "$dir/findings" -type f 2>/dev/null | wc -l)
  ended=$(ending "$dir")
  printf '%-26s %12s %9s  %s\n' "$program" "${execs:-?}" "$findings" "$ended"
  if [[ $findings -gt 0 || $ended != normally ]]; then found+=("$program"); fi
done
if [[ ${#found[@]} -gt 0 ]]; then
  echo "findings in: ${found[*]} (see $out/<program>/findings/ and log)" >&2
  exit 1
fi
