#!/usr/bin/env bash
# Lists the tests of a ctest log (Testing/Temporary/LastTest.log) that skipped, one line each with the
# reason the test gave.
set -euo pipefail
log="${1:?usage: list-skipped-tests.sh LastTest.log}"
[[ -f "$log" ]] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; next }
    / Skipped$/ && name != "" { want = 1; next }
    want && NF > 0 { reason = $0; want = 0; next }
    /^\[  SKIPPED \] / && name != "" { skipped[name] = reason; name = "" }
    END {
        count = 0
        for (test in skipped) lines[++count] = "  " test ": " (skipped[test] == "" ? "(no reason given)" : skipped[test])
        if (count == 0) exit
        printf "\n%d test%s skipped:\n", count, count == 1 ? "" : "s"
        # Sorted by name, so that runs can be compared.
        for (i = 2; i <= count; i++) for (j = i; j > 1 && lines[j - 1] > lines[j]; j--) {
            swap = lines[j]; lines[j] = lines[j - 1]; lines[j - 1] = swap
        }
        for (i = 1; i <= count; i++) print lines[i]
    }' "$log"
