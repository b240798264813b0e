#!/usr/bin/env bash
# Draws the reader's pictures into reader/Resources (kept in the repository; run again after changing
# MakeReaderIcons.cpp).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC "$here/MakeReaderIcons.cpp" -o "$work/MakeReaderIcons" $(pkg-config --cflags --libs Qt5Gui Qt5Core)
mkdir -p "$root/reader/Resources/image" "$root/reader/Resources/login" "$root/reader/Resources/read"
"$work/MakeReaderIcons" "$root/reader/Resources"
g++ -std=c++17 -fPIC "$here/MakeReadingIcons.cpp" -o "$work/MakeReadingIcons" $(pkg-config --cflags --libs Qt5Gui Qt5Core)
"$work/MakeReadingIcons" "$root/reader/Resources"
