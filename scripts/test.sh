#!/usr/bin/env bash
# Installs what is missing, builds a Debug build with the sanitizers and warnings as errors, and runs
# every test; then builds the tests of the book classes and the e-book library in the release
# configuration users run and runs them again there (the optimiser and the plain allocator show faults
# the sanitizers hide). Exits non-zero on any failure. Tests that skipped are listed at the end with
# their reasons (the real-world PDF samples beside the checkout, for one, are optional).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
"$ROOT/scripts/install-deps.sh"

BUILD="${BUILD_DIR:-$ROOT/build}"
# The sanitizer build takes about 11 GB (every program links the PDF engine and its fonts), the release
# tests and the compiler cache a few more; say so before a full disk breaks the build.
free_kb="$(df -Pk "$ROOT" | awk 'NR == 2 { print $4 }')"
if [ "${free_kb:-0}" -lt $((14 * 1024 * 1024)) ]; then
    echo "warning: only $((free_kb / 1024)) MB free beside $ROOT; a full build needs about 14 GB" >&2
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DWARNINGS_AS_ERRORS=ON
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout 600 || status=$?

RELEASE_BUILD="${RELEASE_TESTS_BUILD_DIR:-$ROOT/build-release-tests}"
cmake -S "$ROOT" -B "$RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
cmake --build "$RELEASE_BUILD" -j "$JOBS" --target EBookLibTests FolvexTests
for program in EBookLibTests FolvexTests; do
    QT_QPA_PLATFORM=offscreen "$RELEASE_BUILD/tests/$program" --gtest_brief=1 || status=$?
done

"$ROOT/scripts/test-summary.sh" "$BUILD/Testing/Temporary/LastTest.log"
exit "$status"
