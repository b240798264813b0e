#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the reader.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
"$ROOT/scripts/install-deps.sh"

BUILD="${BUILD_DIR:-$ROOT/build-release}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$BUILD" -j "$JOBS"

if [[ -x "$BUILD/bin/Orlisk" ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        export QT_QPA_PLATFORM=offscreen
    fi
    exec "$BUILD/bin/Orlisk" "$@"
fi

echo "The reader is not built yet. Programs and libraries in $BUILD/bin:"
find "$BUILD/bin" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \) -printf '  %f\n' | sort
