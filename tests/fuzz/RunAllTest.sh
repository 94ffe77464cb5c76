#!/usr/bin/env bash
# fuzz/run_all.sh on stand-in fuzz programs: it exits 0 when no program found anything, and
# non-zero, with the table still printed whole, when one did.
set -euo pipefail

script=${1:?usage: RunAllTest.sh PATH/TO/fuzz/run_all.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/fuzz"

# A stand-in that runs, leaves the input named by its FINDING variable among the findings, and
# reports how many inputs it ran, as libFuzzer does.
stand_in() {
  cat >"$work/build/fuzz/$1" <<STUB
#!/usr/bin/env bash
for argument in "\$@"; do
  case \$argument in -artifact_prefix=*) prefix=\${argument#-artifact_prefix=} ;; esac
done
if [[ "$2" == found ]]; then printf 'x' >"\${prefix}crash-0123"; fi
echo "stat::number_of_executed_units: 42"
STUB
  chmod +x "$work/build/fuzz/$1"
}
stand_in quiet_fuzz clean
stand_in broken_fuzz found

failures=0
check() {  # what, expected status (0 or non-zero), programs...
  local what=$1 expected=$2 status=0
  shift 2
  KAURI_FUZZ_BUILD="$work/build" KAURI_FUZZ_OUT="$work/runs" bash "$script" 0 2 "$@" >"$work/out" 2>&1 || status=$?
  if [[ $expected == 0 && $status -ne 0 ]] || [[ $expected != 0 && $status -eq 0 ]]; then
    echo "FAIL: $what: exit status $status"
    cat "$work/out"
    failures=$((failures + 1))
  fi
  for program in "$@"; do
    if ! grep -q "^$program " "$work/out"; then
      echo "FAIL: $what: $program missing from the table"
      failures=$((failures + 1))
    fi
  done
}
check "nothing found" 0 quiet_fuzz
check "a finding" 1 quiet_fuzz broken_fuzz
check "a finding alone" 1 broken_fuzz

if [[ $failures -gt 0 ]]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "run_all.sh: every case passed"
