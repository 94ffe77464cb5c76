#!/usr/bin/env bash
# Times the check that every test has a time limit (tests/TimeLimits.cmake, the test
# every_test_has_a_time_limit) on a build folder: the whole check, ctest's listing of the tests
# alone, and time_limit_check on that listing and on listings of 10 and 100 times as many tests
# made from it, so that its time can be seen to grow with the listing's length.
#   bench/time_limit_check.sh [BUILD]        BUILD: a built build folder (default: build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
check=$build/tests/time_limit_check
if [[ ! -x $check || ! -f $build/CMakeCache.txt ]]; then
  echo "time_limit_check.sh: $build is not a built Kauri build folder" >&2
  exit 1
fi
limit=$(sed -n 's/^KAURI_TEST_TIMEOUT:STRING=//p' "$build/CMakeCache.txt")
scale=$(sed -n 's/^KAURI_TIME_LIMIT_SCALE:STRING=//p' "$build/CMakeCache.txt")
least=$((${limit:-0} * ${scale:-1}))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user and system) of a command, its output dropped.
cpu() {
  local TIMEFORMAT='%3U %3S'
  local times
  times=$({ time "$@" > /dev/null 2>&1 || true; } 2>&1)
  awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.2f", f[1] + f[2] }'
}

echo "whole check: $(cpu cmake -DCTEST=ctest -DCHECK="$check" -DBUILD="$build" -DLEAST="$least" \
  -P "$root/tests/TimeLimits.cmake") s of CPU"
echo "ctest --show-only=json-v1: $(cpu bash -c 'cd "$1" && ctest --show-only=json-v1' - "$build") s of CPU"
(cd "$build" && ctest --show-only=json-v1) > "$work/listing.json"

# The listing with its tests written TIMES over, as ctest prints it (the tests' objects at four
# spaces in, between the lines '  "tests" :', '  [' and '  ],').
repeat() {
  awk -v times="$1" '
    state == 0 { print; if ($0 == "  \"tests\" : ") state = 1; next }
    state == 1 { print; state = 2; next }
    state == 2 && $0 ~ /^  \]/ { for (c = 1; c <= times; ++c) for (i = 1; i <= n; ++i)
                                   print (i == n && c < times) ? body[i] "," : body[i]
                                 print; state = 3; next }
    state == 2 { body[++n] = $0; next }
    { print }' "$work/listing.json"
}

printf '%8s %10s %12s\n' tests bytes "CPU (s)"
for times in 1 10 100; do
  repeat "$times" > "$work/listing-$times.json"
  tests=$(grep -c '^      "name" : ' "$work/listing-$times.json")
  bytes=$(wc -c < "$work/listing-$times.json")
  seconds=$(cpu bash -c '"$1" "$2" "$3" < "$4"' - "$check" "$least" "$build" "$work/listing-$times.json")
  printf '%8d %10d %12s\n' "$tests" "$bytes" "$seconds"
done
