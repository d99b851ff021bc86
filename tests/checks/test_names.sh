#!/bin/bash
# The test list as CTest has it: no helper registered as a test, no two tests
# of one name, and every line of a CTest run within 100 columns. A run line
# is "N/T Test #N: NAME ...   Passed  SSSS.SS sec", its name padded to the
# longest: 3 * (digits of T) + 10 columns before the name, 25 after it.
# Usage: test_names.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
names=$(cd "$BUILD" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
total=$(grep -c . <<<"$names")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ "$total" -gt 0 ] || fail "no tests registered in $BUILD"
helpers=$(grep -E '^e2e_lib' <<<"$names")
[ -z "$helpers" ] || fail "helpers registered as tests: $helpers"
twice=$(sort <<<"$names" | uniq -d)
[ -z "$twice" ] || fail "names given to more than one test: $twice"
longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' <<<"$names")
room=$((100 - 3 * ${#total} - 10 - 25))
too_long=$(awk -v room="$room" 'length($0) > room' <<<"$names")
[ -z "$too_long" ] || fail "names longer than $room characters (lines past 100 columns): $too_long"

[ $failures -eq 0 ] && echo "$total tests, run lines of $((100 - room + longest)) columns"
exit $((failures > 0))
