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
# With "--website-url URL" given, the reader talks to that service and no stand-in is started.
service_pid=""
stop_service() {
    if [[ -n "$service_pid" ]]; then
        kill -TERM "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT
user_service=""
for argument in "$@"; do
    [[ "$argument" == --website-url* ]] && user_service=1
done
reader_arguments=()
if [[ -z "$user_service" && -x "$BUILD/bin/platform-service" && -x "$BUILD/bin/platform-demo-data" ]]; then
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
        echo "Stand-in platform service at $address (user \"reader\", password \"reader123\")"
        reader_arguments+=(--website-url "$address")
        # The demo user's token opens the shelf without typing: the start parameter "user=...&token=...&from=...".
        ccode="$(grep -o '"customerCode": *[0-9]*' "$DEMO/library.json" | head -n 1 | grep -o '[0-9]*$')"
        token="$(curl -s --data "uid=reader&pwd=reader123&ccode=${ccode}&appid=&openid=" \
            "$address/uniauth/qvinter/applogin" | sed -n 's/.*"jwt":"\([^"]*\)".*/\1/p')"
        if [[ -n "$token" ]]; then
            reader_arguments+=("user=reader&token=$token&from=demo")
        fi
    fi
fi

if [[ -x "$BUILD/bin/Orlisk" ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        export QT_QPA_PLATFORM=offscreen
        screenshot="${SCREENSHOT:-$BUILD/orlisk-screenshot.png}"
        reader_arguments+=(--screenshot "$screenshot")
        echo "No display: the reader runs offscreen and saves the main window after the login."
    fi
    "$BUILD/bin/Orlisk" "$@" "${reader_arguments[@]}"
    exit $?
fi

echo "The reader is not built yet. Programs and libraries in $BUILD/bin:"
find "$BUILD/bin" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \) -printf '  %f\n' | sort
