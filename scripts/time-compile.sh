#!/bin/sh
# Compiler (or linker) launcher that records the processor time of each step, to find out where a clean
# build spends it. Usage: configure with -DCMAKE_CXX_COMPILER_LAUNCHER="<this script>;<log file>" (and the
# same for C and the linkers); each line of the log reads "<user s> <system s> <wall s> <output file>".
# scripts/compile-time-report.sh sums the log per target.
log="$1"
shift
out=""
previous=""
for argument in "$@"; do
    [ "$previous" = "-o" ] && out="$argument"
    previous="$argument"
done
exec /usr/bin/time -a -o "$log" -f "%U %S %e $(printf '%s' "$out" | sed 's/%/%%/g')" "$@"
