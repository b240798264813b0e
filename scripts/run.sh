#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the reader against the stand-in platform service,
# which serves a demonstration library (made once in the build folder) on a free loopback port.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build-env.sh"
"$ROOT/scripts/install-deps.sh"

BUILD="${BUILD_DIR:-$ROOT/build-release}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

# "run.sh forms": the forms demonstration instead of the reader. The stand-in forms service (SQLite in
# the build folder, or PostgreSQL with FORMS_POSTGRES="host=... dbname=...") serves the book form and
# the loader's configuration; the loader (whose local configuration, forms-host/Korvand.xml.in, names only
# that server) installs the forms host from it and starts it. Without a display the host types new titles
# over the first three rows, saves them with one save, refreshes the page, writes a screenshot and ends.
if [[ "${1:-}" == forms ]]; then
    shift
    cmake --build "$BUILD" -j "$JOBS" --target forms-service forms-host Korvand
    forms_pid=""
    stop_forms() {
        if [[ -n "$forms_pid" ]]; then
            kill -TERM "$forms_pid" 2>/dev/null || true
            wait "$forms_pid" 2>/dev/null || true
        fi
    }
    trap stop_forms EXIT
    forms_output="$BUILD/forms-service.out"
    forms_options=(--data "$BUILD/forms-data" --log "$BUILD/forms-service.log" --module "$BUILD/bin/forms-host")
    [[ -n "${FORMS_POSTGRES:-}" ]] && forms_options+=(--postgres "$FORMS_POSTGRES")
    "$BUILD/bin/forms-service" "${forms_options[@]}" > "$forms_output" 2>&1 &
    forms_pid=$!
    for _ in $(seq 100); do
        grep -q "loader at" "$forms_output" && break
        sleep 0.1
    done
    system_url="$(sed -n 's/^listening on //p' "$forms_output")"
    loader_server="$(sed -n 's/^loader at //p' "$forms_output")"
    if [[ -z "$system_url" || -z "$loader_server" ]]; then
        cat "$forms_output"
        exit 1
    fi
    echo "Stand-in forms service at http://$system_url"
    # A link left by an older demonstration is not the installed module.
    [[ -L "$BUILD/bin/forms/forms-host" ]] && rm -f "$BUILD/bin/forms/forms-host"
    sed "s|@LOADER_SERVER@|$loader_server|" "$ROOT/forms-host/Korvand.xml.in" > "$BUILD/bin/Korvand.xml"
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        export QT_QPA_PLATFORM=offscreen
        screenshot="${SCREENSHOT:-$BUILD/forms-screenshot.png}"
        rm -f "$screenshot"
        echo "No display: the forms host edits three rows, saves them at once, refreshes and saves its window to $screenshot"
        # The time makes each run's title new, so a second run over the same data still has a change to save.
        # The host inherits the loader's output: the pipe ends when the host has ended.
        host_output="$BUILD/forms-host.out"
        "$BUILD/bin/Korvand" "func=forms&screenshot=$screenshot&edittitle=红楼梦（校注本，$(date +%H:%M:%S)）&quit=1" \
            | tee "$host_output"
        [[ -s "$screenshot" ]] || { echo "The forms host saved no screenshot."; exit 1; }
        grep -q "^saved" "$host_output" || { echo "The forms host did not save the edited rows."; exit 1; }
        grep -q "^refreshed" "$host_output" || { echo "The forms host did not show the saved rows after a refresh."; exit 1; }
        echo "Screenshot: $screenshot"
        exit 0
    fi
    "$BUILD/bin/Korvand" "func=forms"
    # The loader ends once the host runs; the service stays until the host's window closes.
    while pgrep -u "$(id -u)" -x forms-host > /dev/null; do
        sleep 1
    done
    exit 0
fi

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
# A token of the service at $1 for the account $2, password $3 and customer code $4 (its "ccode"); empty
# when the service refuses. The token, as the start parameter "user=...&token=...&from=...", logs the
# reader in without the login dialog; it reaches the reader on standard input, never on a command line,
# which every local user can read.
service_token() {
    # The password goes through standard input, not the command line other users can see.
    printf '%s' "$3" | curl -s --data-urlencode "uid=$2" --data-urlencode "pwd@-" --data-urlencode "ccode=$4" \
        --data "appid=&openid=" "$1/uniauth/qvinter/applogin" | sed -n 's/.*"jwt":"\([^"]*\)".*/\1/p'
}

user_service=""
given_token=""
previous=""
for argument in "$@"; do
    [[ "$previous" == --website-url ]] && user_service="$argument"
    [[ "$argument" == --website-url=* ]] && user_service="${argument#--website-url=}"
    [[ "$argument" == *token=* ]] && given_token=1
    previous="$argument"
done
reader_arguments=()
start_parameter=""
if [[ -z "$user_service" && -x "$BUILD/bin/platform-service" && -x "$BUILD/bin/platform-demo-data" ]]; then
    DEMO="$BUILD/demo-data"
    # Real-world PDFs beside the checkout join the library when present. It is made again when the
    # generator or the presence of those PDFs changed.
    samples=()
    [[ -d "$ROOT/../shared/testdata/pdf-samples" ]] && samples=(--pdfs "$ROOT/../shared/testdata/pdf-samples")
    if [[ ! -f "$DEMO/library.json" || "$BUILD/bin/platform-demo-data" -nt "$DEMO/library.json" ||
        "$(cat "$DEMO/made-with" 2>/dev/null)" != "${samples[*]}" ]]; then
        rm -rf "$DEMO"
        "$BUILD/bin/platform-demo-data" --out "$DEMO" "${samples[@]}"
        echo "${samples[*]}" > "$DEMO/made-with"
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
        echo "Stand-in platform service at $address (institution \"Lumora演示图书馆\", user \"reader\", password \"reader123\")"
        ccode="$(grep -o '"customerCode": *[0-9]*' "$DEMO/library.json" | head -n 1 | grep -o '[0-9]*$')"
        # The login dialog offers the demonstration's institution first.
        reader_arguments+=(--website-url "$address" --institution "$ccode")
        token="$(service_token "$address" reader reader123 "$ccode")" || token=""
        if [[ -n "$token" ]]; then
            start_parameter="user=reader&token=$token&from=demo"
        fi
    fi
elif [[ -n "$user_service" && -z "$given_token" ]]; then
    # Another service: its reader logs in with READER_ACCOUNT, READER_PASSWORD and READER_INSTITUTION (the
    # institution's customer code) when they are given, or with a start parameter given after the options;
    # otherwise the login dialog asks, and without a display nobody could answer it.
    if [[ -n "${READER_ACCOUNT:-}" && -n "${READER_PASSWORD:-}" && -n "${READER_INSTITUTION:-}" ]]; then
        reader_arguments+=(--institution "$READER_INSTITUTION")
        token="$(service_token "$user_service" "$READER_ACCOUNT" "$READER_PASSWORD" "$READER_INSTITUTION")" || token=""
        if [[ -n "$token" ]]; then
            start_parameter="user=$READER_ACCOUNT&token=$token&from=demo"
        else
            echo "The service at $user_service refused the login of $READER_ACCOUNT."
        fi
    elif [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        echo "No display and no login for $user_service: the reader would wait at the login dialog."
        echo "Give READER_ACCOUNT, READER_PASSWORD and READER_INSTITUTION (the customer code) to log in."
        exit 2
    fi
fi

if [[ -x "$BUILD/bin/Orlisk" ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        export QT_QPA_PLATFORM=offscreen
        screenshot="${SCREENSHOT:-$BUILD/orlisk-screenshot.png}"
        reader_arguments+=(--screenshot "$screenshot")
        echo "No display: the reader runs offscreen and saves the main window after the login."
    fi
    if [[ -n "$start_parameter" ]]; then
        # printf is the shell's own: the token is on no command line on its way either.
        printf '%s\n' "$start_parameter" | "$BUILD/bin/Orlisk" "$@" "${reader_arguments[@]}" --start-parameter-stdin
    else
        "$BUILD/bin/Orlisk" "$@" "${reader_arguments[@]}"
    fi
    exit $?
fi

echo "The reader is not built yet. Programs and libraries in $BUILD/bin:"
find "$BUILD/bin" -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' \) -printf '  %f\n' | sort
