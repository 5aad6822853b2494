#!/usr/bin/env bash
# skipped.sh BUILD_DIR: why each test of the last ctest run in BUILD_DIR was skipped, one
# "skipped: TEST: REASON" line each. CTest itself names a skipped test but prints none of its
# output, and the reason is in that output (the line after GoogleTest's "FILE:LINE: Skipped").
set -euo pipefail
log=${1:?usage: skipped.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; after = 0; next }
    /: Skipped$/ { after = 1; next }
    after {
        reason = /^\[  SKIPPED \]/ ? "(no reason given)" : $0
        print "skipped: " name ": " reason
        after = 0
    }' "$log"
