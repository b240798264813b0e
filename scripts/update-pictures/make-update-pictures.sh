#!/usr/bin/env bash
# Draws the updater's window backgrounds into update/Resources (kept in the repository; run again after
# changing MakeUpdatePictures.cpp).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC "$here/MakeUpdatePictures.cpp" -o "$work/MakeUpdatePictures" $(pkg-config --cflags --libs Qt5Gui Qt5Core)
mkdir -p "$root/update/Resources"
QT_QPA_PLATFORM=offscreen "$work/MakeUpdatePictures" "$root/update/Resources"
