#!/usr/bin/env bash
# The real program's window on a real X server (Xvfb): it appears with its caption at its fixed
# client size of 366 x 155, and a screenshot is kept for a person to look at.
#   window_on_xvfb.sh PROGRAM SCHEMA SERVER_ENV OUT_DIR
set -euo pipefail
program=$1 schema=$2 server_env=$3 out=$4
# shellcheck disable=SC1090
. "$server_env"
work=$(mktemp -d)
xvfb_pid="" program_pid=""
db="t_window_$$"
client=(mariadb --no-defaults -h"$HOST" -P"$PORT" -u"$USER" -p"$PASSWORD")
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    "${client[@]}" -e "DROP DATABASE IF EXISTS $db" || true
    rm -rf "$work"
}
trap cleanup EXIT

"${client[@]}" -e "CREATE DATABASE $db CHARACTER SET latin1"
"${client[@]}" "$db" <"$schema"

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home/.config/Wadrin" "$work/tmp"
printf '%s\r\n' "$HOST" "$USER" "" "" "" "" "$db" "$PORT" >"$work/home/wadrinIP.txt"
printf '[Database]\nPassword=%s\n' "$PASSWORD" >"$work/home/.config/Wadrin/WadrinRate.conf"
DISPLAY=$display HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp" \
    XDG_RUNTIME_DIR="$work/tmp" QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 "$program" &
program_pid=$!

caption="$USER@$HOST"
info=""
for _ in $(seq 1 100); do
    info=$(DISPLAY=$display xwininfo -name "$caption" 2>/dev/null) && break
    sleep 0.1
done
[ -n "$info" ] || { echo "FAIL: no window named $caption"; exit 1; }
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
state=$(awk '/Map State:/ {print $3}' <<<"$info")
echo "window '$caption': ${width}x${height}, $state"
[ "$width" = 366 ] && [ "$height" = 155 ] || { echo "FAIL: size ${width}x${height}, expected 366x155"; exit 1; }
[ "$state" = IsViewable ] || { echo "FAIL: window not shown"; exit 1; }
rows=$("${client[@]}" -N "$db" -e "SELECT COUNT(*) FROM Traceop")
[ "$rows" = 1 ] || { echo "FAIL: $rows start-up rows"; exit 1; }
mkdir -p "$out"
DISPLAY=$display import -window root "$out/window.png" 2>/dev/null || true
echo "1 passed, 0 failed"
