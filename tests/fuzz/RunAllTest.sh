#!/usr/bin/env bash
# fuzz/run_all.sh on stand-in fuzz programs: it exits 0 when every program ended normally and found
# nothing; 1, with the table still printed whole and the programs named, when one found something,
# did not end normally or left a sanitizer report in its log; 2, with the usage line and nothing
# run, on a bad argument.
set -euo pipefail

script=${1:?usage: RunAllTest.sh PATH/TO/fuzz/run_all.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/fuzz"

# A stand-in that writes its arguments to OUT/<program>.arguments, then behaves as its kind says:
#   clean     reports how many inputs it ran, as libFuzzer does, and ends normally
#   found     the same, and leaves an input among the findings
#   crash     ends at once with status 1, leaving nothing
#   signal    is killed by SIGSEGV at start
#   sanitizer ends normally with an address-sanitizer report in its log and no input left
#   undefined the same with an undefined-behaviour report
stand_in() {
  cat >"$work/build/fuzz/$1" <<STUB
#!/usr/bin/env bash
for argument in "\$@"; do
  case \$argument in -artifact_prefix=*) prefix=\${argument#-artifact_prefix=} ;; esac
done
printf '%s\n' "\$@" >"$work/$1.arguments"
case $2 in
  crash) echo "cannot start"; exit 1 ;;
  signal) kill -SEGV \$\$ ;;
  found) printf 'x' >"\${prefix}crash-0123" ;;
  sanitizer) echo "==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011" ;;
  undefined) echo "engine/Nj.cpp:10:5: runtime error: signed integer overflow" ;;
esac
echo "stat::number_of_executed_units: 42"
STUB
  chmod +x "$work/build/fuzz/$1"
}
for kind in clean found crash signal sanitizer undefined; do stand_in "${kind}_fuzz" "$kind"; done

failures=0
fail() {
  echo "FAIL: $1"
  cat "$work/out"
  failures=$((failures + 1))
}
run() {  # arguments of run_all.sh; its status in $status, stdout in out, stderr in err
  rm -rf "$work/runs"
  status=0
  KAURI_FUZZ_BUILD="$work/build" KAURI_FUZZ_OUT="$work/runs" bash "$script" "$@" >"$work/out" 2>"$work/err" ||
    status=$?
  cat "$work/err" >>"$work/out"
}

# What, the programs that must be named as findings (none: exit 0, else exit 1), the programs run.
check() {
  local what=$1 named=$2 expected=0
  shift 2
  [[ -n $named ]] && expected=1
  run 0 2 "$@"
  [[ $status -eq $expected ]] || fail "$what: exit status $status, not $expected"
  for program in "$@"; do
    grep -q "^$program " "$work/out" || fail "$what: $program missing from the table"
  done
  for program in $named; do
    grep "^findings in:" "$work/err" | grep -qw "$program" || fail "$what: $program not named as a finding"
  done
  for program in "$@"; do
    if [[ " $named " != *" $program "* ]] && grep "^findings in:" "$work/err" | grep -qw "$program"; then
      fail "$what: $program named, though it found nothing"
    fi
  done
}
check "nothing found" "" clean_fuzz
check "a finding" "found_fuzz" clean_fuzz found_fuzz
check "a finding alone" "found_fuzz" found_fuzz
check "a program that fails at start" "crash_fuzz" clean_fuzz crash_fuzz
check "a program killed at start" "signal_fuzz" signal_fuzz clean_fuzz
check "an address-sanitizer report" "sanitizer_fuzz" sanitizer_fuzz
check "an undefined-behaviour report" "undefined_fuzz" clean_fuzz undefined_fuzz
check "every kind at once" "found_fuzz crash_fuzz signal_fuzz sanitizer_fuzz undefined_fuzz" \
  clean_fuzz found_fuzz crash_fuzz signal_fuzz sanitizer_fuzz undefined_fuzz

# Bad arguments: status 2 with the usage line (or, for a program, what is wrong with it), nothing run.
# The lines expected on stderr, one a line, come before the arguments.
refuse() {
  local what=$1 lines=$2 line
  shift 2
  run "$@"
  [[ $status -eq 2 ]] || fail "$what: exit status $status, not 2"
  while IFS= read -r line; do
    grep -qF -- "$line" "$work/err" || fail "$what: no line \"$line\""
  done <<<"$lines"
  ! grep -q "^running" "$work/out" || fail "$what: a program was run"
  [[ ! -e "$work/runs" ]] || fail "$what: the runs' folder was made"
}
usage="usage: fuzz/run_all.sh MINUTES [JOBS] [PROGRAM...]"
refuse "no argument" "$usage"
refuse "half a minute" "$usage" 0.5 1 clean_fuzz
refuse "minus one minute" "$usage" -1 1 clean_fuzz
refuse "minutes in words" "$usage" abc 1 clean_fuzz
# An empty MINUTES (say, an unset variable in the caller) is no number of minutes: it has no default.
refuse "empty minutes" 'fuzz/run_all.sh: MINUTES is a whole number, not ""'$'\n'"$usage" "" 1 clean_fuzz
refuse "minutes with a sign" "$usage" +2 1 clean_fuzz
refuse "minutes past any run" "$usage" 99999999999999999999 1 clean_fuzz
refuse "no job" "$usage" 1 0 clean_fuzz
refuse "jobs in words" "$usage" 1 two clean_fuzz
refuse "half a job" "$usage" 1 1.5 clean_fuzz
refuse "a program not built" "missing_fuzz is not built (see fuzz/README.md)" 0 1 missing_fuzz

# The time given to each program: 0 is no limit; leading zeros are decimal.
for minutes in 0 2 010; do
  run "$minutes" 1 clean_fuzz
  [[ $status -eq 0 ]] || fail "$minutes minutes: exit status $status"
  seconds=$((10#$minutes * 60))
  grep -qx -- "-max_total_time=$seconds" "$work/clean_fuzz.arguments" ||
    fail "$minutes minutes: not -max_total_time=$seconds: $(tr '\n' ' ' <"$work/clean_fuzz.arguments")"
done
run --help
[[ $status -eq 0 ]] && grep -q "^usage: fuzz/run_all.sh" "$work/out" || fail "--help: status $status"

if [[ $failures -gt 0 ]]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "run_all.sh: every case passed"
