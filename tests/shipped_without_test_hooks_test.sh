#!/bin/sh
# The shipped program carries none of the tests' switches: no kill points,
# no planned read faults or appends, no planned allocation failures. The
# same names are looked for in a test program, which has them, so that a
# symbol table nm cannot read (a stripped program) fails instead of passing.
#   shipped_without_test_hooks_test.sh NM PROGRAM TEST_PROGRAM
set -u
nm=$1
program=$2
test_program=$3
hooks='KillProcessAt|ReplacePoint|KillPoint|FailNextRead|PlannedReadFault|TakePlannedReadFaults|AppendBeforeNextRead|PlannedAppend|FailAllocationsAfter|AllocationsLeft'

fail() {
  echo "$*" >&2
  exit 1
}

symbols=$("$nm" -C "$program") || fail "nm cannot read $program"
# The layer's own state is there to be seen: the table is not stripped.
echo "$symbols" | grep -q LastOpenFailure || fail "$program has no symbols to look through"
found=$(echo "$symbols" | grep -E "$hooks")
[ -z "$found" ] || fail "$program carries test hooks:
$found"

test_symbols=$("$nm" -C "$test_program") || fail "nm cannot read $test_program"
for hook in KillPoint PlannedReadFault PlannedAppend AllocationsLeft; do
  echo "$test_symbols" | grep -q "$hook" || fail "$test_program has no $hook: the names looked for are stale"
done
exit 0
