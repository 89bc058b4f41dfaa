#!/usr/bin/env bash
# The template units of a hotel group under a real systemd (systemd-box): two hotels, riyadh and
# lisbon, each with its folder under /etc/wadrin-rate/ and its own database; both instances of
# wadrin-rate@.service enabled and started as an administrator does, each with its clock set
# (libfaketime, in a drop-in of the instance) a few seconds before its own 14:00 on a machine in
# UTC. Each hotel must be posted once, by its own instance; riyadh's metrics file holds it.
#   template_units_in_box.sh UNITS_DIR FAKETIME_LIB SCHEMA_SQL
# UNITS_DIR holds the units as systemd-analyze verify sees them (ExecStart naming the built program).
# Needs root and systemd-box; skipped (77) without them.
set -euo pipefail
units=$(realpath "$1") faketime=$2 schema=$(realpath "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
# The team's copy of the tool beside the repository (or beside a worktree's folder), else the
# repository's own.
box_tool=$here/../shared/tools/systemd-box
[ -x "$box_tool" ] || box_tool=$here/../../shared/tools/systemd-box
[ -x "$box_tool" ] || box_tool=$here/scripts/systemd-box
[ -x "$box_tool" ] || { echo "skipped: no systemd-box"; exit 77; }
getent group wadrin >/dev/null || { echo "skipped: no group wadrin (installed by the package)"; exit 77; }

box=wadrin-templates-$$
tag=t$$
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    "$box_tool" stop "$box" >/dev/null 2>&1 || true
    "$here/scripts/testdb" stop "$work/db" >/dev/null 2>&1 || true
    rm -rf "/etc/wadrin-rate/$tag-riyadh" "/etc/wadrin-rate/$tag-lisbon" "$work"
    rmdir /etc/wadrin-rate 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "template units: $*" >&2
    for h in riyadh lisbon; do
        "$box_tool" exec "$box" journalctl -u "wadrin-rate@$tag-$h.service" --no-pager | tail -20 >&2 || true
    done
    exit 1
}

"$here/scripts/testdb" start "$work/db" >/dev/null
# shellcheck disable=SC1091
. "$work/db/server.env"
sql() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -uroot -N "$@"; }
for h in riyadh lisbon; do
    sql -e "CREATE DATABASE ${h}_hotel"
    sql "${h}_hotel" <"$schema"
    sql "${h}_hotel" -e "INSERT INTO Price (Room, RType, Price, Price2) VALUES (101, 1, 50, 70);
        INSERT INTO TenantD (RoomNo, PF, Single, EnterD, ETime, Invoce_No, GuestType, AgencyID, accno)
        VALUES (101, 1, 1, '2023-07-01', '12:00:00', 5001, 0, 0, 0)"
    dir=/etc/wadrin-rate/$tag-$h
    install -d -m 0750 -g wadrin "$dir"
    printf '%s\r\n' "$HOST" "$USER" "" "" "" "" "${h}_hotel" "$PORT" >"$dir/wadrinIP.txt"
    chmod 0644 "$dir/wadrinIP.txt"
    zone=Asia/Riyadh; [ "$h" = lisbon ] && zone=Europe/Lisbon
    printf '[Database]\nPassword=%s\n\n[Posting]\nTimeZone=%s\n' "$PASSWORD" "$zone" >"$dir/WadrinRate.conf"
    # Riyadh keeps its figures for node_exporter in its instance's runtime folder.
    [ "$h" = riyadh ] &&
        printf '[Records]\nMetricsFile=/run/wadrin-rate/%s/wadrin-rate.prom\n' "$tag-$h" >>"$dir/WadrinRate.conf"
    chown root:wadrin "$dir/WadrinRate.conf"
    chmod 0640 "$dir/WadrinRate.conf"
done

"$box_tool" start "$box" >/dev/null
in_box() { "$box_tool" exec "$box" "$@"; }
# The box's /run is its own: the units go there, as a package's would go to /lib/systemd/system.
in_box cp "$units/wadrin-rate@verify.service" /run/systemd/system/wadrin-rate@.service
# 14:00 in Riyadh is 11:00 UTC, in Lisbon (summer time) 13:00 UTC: each clock starts just before.
for h in riyadh lisbon; do
    start="2023-07-14 10:59:57"; [ "$h" = lisbon ] && start="2023-07-14 12:59:57"
    in_box mkdir -p "/run/systemd/system/wadrin-rate@$tag-$h.service.d"
    in_box sh -c "printf '[Service]\nEnvironment=TZ=UTC \"LD_PRELOAD=%s\" \"FAKETIME=@%s\" ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1\n' \
        '$faketime' '$start' >/run/systemd/system/wadrin-rate@$tag-$h.service.d/clock.conf"
done
in_box systemctl daemon-reload
in_box systemctl enable --runtime --now "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service" ||
    fail "the instances did not start"

posted() { sql "${1}_hotel" -e "SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-07-14'"; }
for _ in $(seq 1 60); do
    [ "$(posted riyadh)" = 1 ] && [ "$(posted lisbon)" = 1 ] && break
    sleep 1
done
for h in riyadh lisbon; do
    [ "$(posted $h)" = 1 ] || fail "$h is not posted once: $(posted $h)"
    t=$(sql "${h}_hotel" -e "SELECT XTime FROM DailyRate WHERE XDate = '2023-07-14'")
    [[ $t == 14:0[0-4]:* ]] || fail "$h marked at $t, not inside its own window"
    # The instance's records name its hotel.
    in_box journalctl -u "wadrin-rate@$tag-$h.service" --no-pager -o cat | grep -q "$tag-$h" ||
        fail "the records of $h do not name it"
    in_box systemctl is-active --quiet "wadrin-rate@$tag-$h.service" || fail "$h is not running"
    # The posting in the journal once, as a record with its fields, the hotel's among them.
    posted_json=$(in_box journalctl -o json --no-pager MESSAGE_ID=f247a970fad4441ea27a78ef9f409e51 \
        "WADRIN_HOTEL=$tag-$h")
    [ "$(grep -c . <<<"$posted_json")" = 1 ] || fail "$h: not one posting record: $posted_json"
    for field in '"WADRIN_DATE" *: *"2023-07-14"' '"WADRIN_ROOMS" *: *"1"' \
        '"WADRIN_INVOICE_TOTAL" *: *"50.000"' '"WADRIN_SECONDS" *: *"[0-9.]+"' '"PRIORITY" *: *"6"'; do
        grep -Eq "$field" <<<"$posted_json" || fail "$h: no $field in $posted_json"
    done
    n=$(in_box journalctl -u "wadrin-rate@$tag-$h.service" --no-pager -o cat | grep -c "posted 2023-07-14" || true)
    [ "$n" = 1 ] || fail "$h: the posting is in the journal $n times"
    in_box journalctl -o json --no-pager MESSAGE_ID=9f076c9daad34f07b427009bb46c3de2 \
        "WADRIN_HOTEL=$tag-$h" | grep -q . || fail "$h: no start record"
done
# The metrics file, written under the unit's hardening, readable by another user (node_exporter
# runs as its own), holding the posting; nothing else in the folder but the program's own.
metrics=/run/wadrin-rate/$tag-riyadh/wadrin-rate.prom
in_box setpriv --reuid=nobody --regid=nogroup --clear-groups cat "$metrics" |
    grep -Eq "^wadrin_postings_total\{hotel=\"$tag-riyadh\"\} 1$" ||
    fail "riyadh: no readable metrics file with its posting: $(in_box cat "$metrics" 2>&1)"
leftover=$(in_box find "/run/wadrin-rate/$tag-riyadh" -maxdepth 1 -name 'wadrin-rate.prom?*')
[ -z "$leftover" ] || fail "riyadh: temporary metrics files left: $leftover"
in_box systemctl stop "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service"
echo "template units: both hotels posted once, each at its own 14:00"
