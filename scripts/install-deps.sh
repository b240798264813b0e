#!/usr/bin/env bash
# Installs every Debian 12 package the suite needs to build, test and run. Does nothing when all are
# present; runs apt-get update only when something has to be installed.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config git ccache
    # Qt 5 with QtWebKit, and a CJK font so Chinese renders offscreen
    qtbase5-dev libqt5webkit5-dev fonts-wqy-microhei
    # Qt's own Chinese texts for its dialogs (file dialog, buttons)
    qttranslations5-l10n
    # MuPDF (static archives) and the libraries its archives need at link time; gumbo also reads the
    # rich text of forms before it is shown or stored
    libmupdf-dev libharfbuzz-dev libfreetype-dev libopenjp2-7-dev libjbig2dec0-dev
    libjpeg-dev libmujs-dev libgumbo-dev zlib1g-dev
    # linearized saving
    libqpdf-dev
    # zip archives
    libquazip1-qt5-dev
    # embedded HTTP server (its CMake files also need the civetweb program package)
    libcivetweb-dev civetweb
    # ODBC with the SQLite driver
    unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql
    # XML, HTTP client, crypto
    libpugixml-dev libcurl4-openssl-dev libssl-dev
    # font families for the framework's font lists
    libfontconfig-dev
    # the keys the X server holds, for the hot keys
    libx11-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the fuzz build: clang with its sanitizer and libFuzzer runtimes
    clang libclang-rt-14-dev
    # command-line tools the tests use
    zip unzip curl openssl qpdf poppler-utils
    # tools the benchmarks run beside the library on the same input, and the reader of their results
    mupdf-tools lua5.4 jq
    # a private X server with a small window manager for the journeys where placement and focus matter,
    # the tools that drive and photograph it
    xvfb openbox xdotool x11-utils imagemagick
    # a desktop's link handling, for the journey of a "qvreader:" link opened through xdg-open
    xdg-utils desktop-file-utils
)

missing=()
for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
