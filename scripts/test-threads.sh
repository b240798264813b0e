#!/usr/bin/env bash
# Builds the library's export tests with ThreadSanitizer in a build folder of their own and runs the
# tests that use books and handles from several threads. Not part of scripts/test.sh: it needs a second
# build and runs when the machine has time for it. Exits non-zero on any failure or reported race.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
JOBS="${TSAN_JOBS:-$JOBS}"

BUILD="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$BUILD" -j "$JOBS" --target FolvexTests
cd "$BUILD"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    tests/FolvexTests --gtest_filter='ExportGuardTest.*:QvbfThreadsTest.*:QvbfExportsTest.*'
