#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the reader against the stand-in platform service,
# which serves a demonstration library (made once in the build folder) on a free loopback port.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
"$ROOT/scripts/install-deps.sh"

BUILD="${BUILD_DIR:-$ROOT/build-release}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$BUILD" -j "$JOBS"

# The stand-in service: demonstration data, then the service itself; its address goes to the reader.
service_pid=""
stop_service() {
    if [[ -n "$service_pid" ]]; then
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT
if [[ -x "$BUILD/bin/platform-service" && -x "$BUILD/bin/platform-demo-data" ]]; then
    DEMO="$BUILD/demo-data"
    if [[ ! -f "$DEMO/library.json" ]]; then
        "$BUILD/bin/platform-demo-data" --out "$DEMO"
    fi
    service_output="$BUILD/platform-service.out"
    "$BUILD/bin/platform-service" --data "$DEMO" --port "${SERVICE_PORT:-0}" --log "$BUILD/platform-service.log" \
        > "$service_output" 2>&1 &
    service_pid=$!
    for _ in $(seq 100); do
        grep -q "listening on" "$service_output" && break
        sleep 0.1
    done
    address="$(sed -n 's/^listening on //p' "$service_output")"
    if [[ -n "$address" ]]; then
        export ORLISK_WEBSITE_URL="$address"
        echo "Stand-in platform service at $address (user \"reader\", password \"reader123\")"
    fi
fi

if [[ -x "$BUILD/bin/Orlisk" ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        export QT_QPA_PLATFORM=offscreen
    fi
    "$BUILD/bin/Orlisk" "$@"
    exit $?
fi

echo "The reader is not built yet. Programs and libraries in $BUILD/bin:"
find "$BUILD/bin" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \) -printf '  %f\n' | sort
