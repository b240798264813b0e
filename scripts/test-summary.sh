#!/usr/bin/env bash
# Reads a ctest log (Testing/Temporary/LastTest.log) and lists, by test case, the cases that failed and
# the cases that skipped with the reason each gave. A CTest test runs a whole suite, so the case names
# come from the test programs' own output.
set -euo pipefail
log="${1:?usage: test-summary.sh LastTest.log}"
[[ -f "$log" ]] || exit 0
awk '
    function sorted_print(title, table,    count, i, j, swap, lines, key) {
        count = 0
        for (key in table) lines[++count] = "  " key (table[key] == "" ? "" : ": " table[key])
        if (count == 0) return
        printf "\n%d test%s %s:\n", count, count == 1 ? "" : "s", title
        # Sorted by name, so that runs can be compared.
        for (i = 2; i <= count; i++) for (j = i; j > 1 && lines[j - 1] > lines[j]; j--) {
            swap = lines[j]; lines[j] = lines[j - 1]; lines[j - 1] = swap
        }
        for (i = 1; i <= count; i++) print lines[i]
    }
    /^[0-9]+\/[0-9]+ Test: / { program = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", program); sub(/\..*/, "", program); next }
    function case_name(field) { sub(/,$/, "", field); return program "." field }
    /^\[ RUN      \] / { current = $4; reason = ""; want = 0; next }
    /^\[       OK \] / { current = ""; next }
    / Skipped$/ && current != "" { want = 1; next }
    want && NF > 0 { reason = $0; want = 0; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { skipped[case_name($4)] = (reason == "" ? "(no reason given)" : reason); current = ""; next }
    /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { failed[case_name($4)] = ""; current = ""; next }
    # A case that started and gave no result ended its process (a crash, a time-out).
    /^<end of output>$/ { if (current != "") failed[case_name(current)] = "ended without a result (crash or time-out)"; current = ""; next }
    END {
        sorted_print("failed", failed)
        sorted_print("skipped", skipped)
    }' "$log"
