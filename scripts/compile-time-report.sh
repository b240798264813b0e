#!/bin/sh
# Sums logs written by scripts/time-compile.sh per target: files, precompiled-header seconds, object seconds,
# user and system seconds and their total, then the whole and the test programs' share.
# Usage: compile-time-report.sh <log file> [more logs...]
printf "%-30s %5s %8s %9s %9s %8s %9s\n" target files "pch s" "objects s" "user s" "sys s" "total s"
cat "$@" | awk '
    NF >= 4 && $1 ~ /^[0-9.]+$/ {
        target = $4
        if (match(target, /CMakeFiles\/[^\/]+\.dir\//)) {
            target = substr(target, RSTART + 11, RLENGTH - 16)
        } else {
            sub(/.*\//, "", target)
        }
        seconds = $1 + $2
        if ($4 ~ /cmake_pch\.hxx\.gch$/) { pch[target] += seconds } else { objects[target] += seconds; files[target]++ }
        userTime[target] += $1; sysTime[target] += $2; seen[target] = 1
        isTest[target] = ($4 ~ /^tests\//)
    }
    END {
        for (t in seen) {
            total = pch[t] + objects[t]
            printf "%-30s %5d %8.1f %9.1f %9.1f %8.1f %9.1f\n", t, files[t], pch[t], objects[t], userTime[t], sysTime[t], total
            allUser += userTime[t]; allSys += sysTime[t]
            if (isTest[t]) { testUser += userTime[t]; testSys += sysTime[t] }
        }
        printf "~ALL %48.1f %8.1f %9.1f\n", allUser, allSys, allUser + allSys
        printf "~TESTS %46.1f %8.1f %9.1f\n", testUser, testSys, testUser + testSys
    }' | sort
