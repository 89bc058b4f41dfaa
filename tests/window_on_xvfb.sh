#!/usr/bin/env bash
# The real program's window on a real X server (Xvfb): it appears with its caption at its fixed
# client size of 366 x 155; a second start brings it forward, above another window, and ends
# without touching the database; a screenshot is kept for a person to look at. The program's
# clock is faked to a morning, outside the posting window.
#   window_on_xvfb.sh PROGRAM SCHEMA SERVER_ENV OUT_DIR FAKETIME_LIB
set -euo pipefail
program=$1 schema=$2 server_env=$3 out=$4 faketime_lib=$5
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
chmod 700 "$work/tmp"
printf '%s\r\n' "$HOST" "$USER" "" "" "" "" "$db" "$PORT" >"$work/home/wadrinIP.txt"
printf '[Database]\nPassword=%s\n' "$PASSWORD" >"$work/home/.config/Wadrin/WadrinRate.conf"
start_program() {
    DISPLAY=$display HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp" \
        XDG_RUNTIME_DIR="$work/tmp" QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 \
        LD_PRELOAD="$faketime_lib" FAKETIME="@2023-03-14 10:30:00" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1" \
        "$program"
}
start_program &
program_pid=$!

caption="$USER@$HOST"
info=""
# The window is named before it is mapped: wait for both, then report what was last seen.
for _ in $(seq 1 100); do
    info=$(DISPLAY=$display xwininfo -name "$caption" 2>/dev/null) &&
        grep -q "Map State: IsViewable" <<<"$info" && break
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

# Top-level windows are listed from the top of the stack down.
window_id() { awk '/Window id:/ {print $4; exit}' <<<"$(DISPLAY=$display xwininfo -name "$1")"; }
stack_position() {
    DISPLAY=$display xwininfo -root -children | awk -v id="$1" '$1 == id {print NR; exit}'
}
DISPLAY=$display xmessage -title wadrin-cover -geometry 400x300+300+250 cover >/dev/null 2>&1 &
cover_pid=$!
for _ in $(seq 1 100); do
    DISPLAY=$display xwininfo -name wadrin-cover >/dev/null 2>&1 && break
    sleep 0.1
done
window=$(window_id "$caption") cover=$(window_id wadrin-cover)
[ "$(stack_position "$window")" -gt "$(stack_position "$cover")" ] ||
    { echo "FAIL: the other window did not come above the program's"; exit 1; }
start_program && second_rc=0 || second_rc=$?
[ "$second_rc" = 0 ] || { echo "FAIL: the second start ended with $second_rc"; exit 1; }
raised=""
for _ in $(seq 1 100); do
    [ "$(stack_position "$window")" -lt "$(stack_position "$cover")" ] && { raised=1; break; }
    sleep 0.1
done
kill "$cover_pid" 2>/dev/null || true
[ -n "$raised" ] || { echo "FAIL: the second start did not bring the window forward"; exit 1; }
kill -0 "$program_pid" || { echo "FAIL: the running program ended"; exit 1; }
rows=$("${client[@]}" -N "$db" -e "SELECT COUNT(*) FROM Traceop")
[ "$rows" = 1 ] || { echo "FAIL: $rows trace rows after the second start"; exit 1; }
echo "a second start brought the window forward and ended"
mkdir -p "$out"
DISPLAY=$display import -window root "$out/window.png" 2>/dev/null || true
echo "1 passed, 0 failed"
