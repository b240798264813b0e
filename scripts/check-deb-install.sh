#!/usr/bin/env bash
# Installs the suite's .deb into a fresh Debian 12 root with apt and starts the installed reader there,
# offscreen, against the stand-in platform service of a release build; it must log in and save a
# screenshot. The root has a desktop's link handling (xdg-utils, desktop-file-utils): the package must
# register its hand-off program as the handler of "qvreader:" links, and such a link opened with
# xdg-open, as a browser opens it, must start the reader with the book request. Needs root (chroot,
# mounts) and debootstrap.
#
#   scripts/check-deb-install.sh BUILD_DIR [PRISTINE_ROOT]
#
# BUILD_DIR holds the .deb (cpack -G DEB) and bin/platform-service and bin/platform-demo-data.
# PRISTINE_ROOT, when given, is a debootstrap'ed bookworm root copied for each run instead of making one.
set -euo pipefail
BUILD="$(realpath "${1:?usage: check-deb-install.sh BUILD_DIR [PRISTINE_ROOT]}")"
PRISTINE="${2:-}"
deb="$(ls "$BUILD"/library-reader-suite_*_amd64.deb | head -n 1)"

work="$(mktemp -d /var/tmp/deb-check.XXXXXX)"
root="$work/root"
service_pid=""
reader_pid=""
cleanup() {
    [[ -n "$service_pid" ]] && kill -TERM "$service_pid" 2>/dev/null || true
    [[ -n "$reader_pid" ]] && kill -TERM "$reader_pid" 2>/dev/null || true
    for mount in "$root/dev/pts" "$root/dev" "$root/proc"; do
        mountpoint -q "$mount" && umount -l "$mount"
    done
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -n "$PRISTINE" ]]; then
    cp -a "$PRISTINE" "$root"
else
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xdg-utils desktop-file-utils
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"

handler="$(in_root xdg-mime query default x-scheme-handler/qvreader)"
[[ "$handler" == "quilfer.desktop" ]] || { echo "qvreader: links have no handler (\"$handler\")."; exit 1; }
echo "The installed package registered $handler for qvreader: links"

# The stand-in service runs outside the root; the root shares the loopback network.
demo="$work/demo"
"$BUILD/bin/platform-demo-data" --out "$demo" > /dev/null
"$BUILD/bin/platform-service" --data "$demo" --port 0 --log "$work/requests.log" > "$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
    grep -q "listening on" "$work/service.out" && break
    sleep 0.1
done
address="$(sed -n 's/^listening on //p' "$work/service.out")"
ccode="$(grep -o '"customerCode": *[0-9]*' "$demo/library.json" | head -n 1 | grep -o '[0-9]*$')"
token="$(printf '%s' reader123 | curl -s --data-urlencode "uid=reader" --data-urlencode "pwd@-" \
    --data-urlencode "ccode=$ccode" --data "appid=&openid=" "$address/uniauth/qvinter/applogin" |
    sed -n 's/.*"jwt":"\([^"]*\)".*/\1/p')"
[[ -n "$token" ]] || { echo "The stand-in service at $address gave no token."; exit 1; }

mkdir -p "$root/run/user/0" && chmod 700 "$root/run/user/0"
in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/run/user/0 \
    orlisk --website-url "$address" --institution "$ccode" --screenshot /tmp/orlisk-installed.png \
    "user=reader&token=$token&from=demo"
cp "$root/tmp/orlisk-installed.png" "$BUILD/orlisk-installed.png"
echo "The installed reader logged in and saved $BUILD/orlisk-installed.png"

# A "qvreader:" link opened as a browser opens it, with no reader running: xdg-open finds the handler,
# the hand-off program starts the installed reader with the request, and the reader asks the service.
installed_reader="$(realpath "$root/usr/bin/orlisk")"
touch "$work/requests.log"
requests_before="$(wc -l < "$work/requests.log")"
in_root env DISPLAY=:0 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/run/user/0 ORLISK_WEBSITE_URL="$address" \
    ORLISK_INSTITUTION="$ccode" xdg-open "qvreader://open?bookid=c2003&type=1&from=web"
for _ in $(seq 200); do
    for process in /proc/[0-9]*; do
        [[ "$(readlink "$process/exe" 2>/dev/null)" == "$installed_reader" ]] || continue
        if tr '\0' ' ' < "$process/cmdline" 2>/dev/null | grep -q "bookid=c2003&type=1&from=web"; then
            reader_pid="${process#/proc/}"
        fi
    done
    if [[ -n "$reader_pid" ]] && (($(wc -l < "$work/requests.log") > requests_before)); then
        break
    fi
    sleep 0.1
done
[[ -n "$reader_pid" ]] || { echo "xdg-open did not start the reader with the book request."; exit 1; }
(($(wc -l < "$work/requests.log") > requests_before)) || { echo "The reader started by the link never asked the service."; exit 1; }
echo "xdg-open handed the link to the reader (process $reader_pid), which asked the service"
