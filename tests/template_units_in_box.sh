#!/usr/bin/env bash
# The units under a real systemd (systemd-box), as an administrator drives them: two hotels of a
# group, riyadh and lisbon, each with its folder under /etc/wadrin-rate/ and its own database, and
# the single-hotel service beside them on a third, all started together. Each instance has its
# clock set (libfaketime, in a drop-in) a few seconds before its own 14:00 on a machine in UTC and
# must post its hotel once; the single-hotel service keeps a clock outside its window. Then:
# restarting and stopping the single-hotel service leaves riyadh's metrics file in place and
# writable, `systemctl reload` works on both kinds without a new process, and the safety nets of
# both kinds run. No two units share a runtime or state folder.
#   template_units_in_box.sh UNITS_DIR SERVICE_EXE COMMAND_EXE FAKETIME_LIB SCHEMA_SQL SERVER_ENV
# UNITS_DIR holds the units as systemd-analyze verify sees them (ExecStart naming the built
# programs SERVICE_EXE and COMMAND_EXE). The units get copies of the programs in a folder of the
# box's own /run, which every unit sees whatever the hardening (a build under /tmp, /var/tmp or a
# home folder is hidden from them) and which goes with the box. The group wadrin and the hotels'
# folders are made for the test and removed after it, as are its databases on the test server
# SERVER_ENV (scripts/testdb). Skipped (77) only without root or without
# systemd-box; anything else that goes wrong fails.
set -euo pipefail
[ $# = 6 ] || { sed -n '10p' "$0" >&2; exit 2; }
# The programs' paths as the units name them.
units=$(realpath "$1") service_exe=$(realpath -s "$2") command_exe=$(realpath -s "$3")
faketime=$4 schema=$(realpath "$5") server_env=$6
here=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "skipped: systemd-box needs root"; exit 77; }
# The repository's own box, which CI runs too.
box_tool=$here/scripts/systemd-box
[ -x "$box_tool" ] || { echo "skipped: no systemd-box"; exit 77; }

# shellcheck disable=SC1090
. "$server_env"
sql() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -uroot -N "$@"; }
box=wadrin-units-$$
# The hotels' names, unique to this run: the journal the box keeps may be the machine's, which
# holds the records of earlier runs.
tag=t$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
made_group=""
# What the units run and read, inside the box (its /run is its own).
bin=/run/wadrin-units-test/bin
xdg=/run/wadrin-units-test/xdg
cleanup() {
    "$box_tool" stop "$box" >/dev/null 2>&1 || true
    rm -rf "${SYSTEMD_BOX_DIR:-/var/tmp/systemd-box}/$box"
    for h in riyadh lisbon single; do sql -e "DROP DATABASE IF EXISTS ${tag}_$h" 2>/dev/null || true; done
    rm -rf "/etc/wadrin-rate/$tag-riyadh" "/etc/wadrin-rate/$tag-lisbon"
    rmdir /etc/wadrin-rate 2>/dev/null || true
    if [ -n "$made_group" ]; then groupdel wadrin || true; fi
}
trap cleanup EXIT
journal_tail() { "$box_tool" exec "$box" journalctl -u "$1" --no-pager | tail -20 >&2 || true; }
fail() {
    echo "units: $*" >&2
    for unit in "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service" \
        wadrin-rate.service "wadrin-rate-post-missed@$tag-riyadh.service" wadrin-rate-post-missed.service; do
        journal_tail "$unit"
    done
    exit 1
}

# The group the package makes: the units run in it, the password files belong to it.
if ! getent group wadrin >/dev/null; then
    groupadd --system wadrin
    made_group=1
fi

for h in riyadh lisbon single; do
    sql -e "CREATE DATABASE ${tag}_$h"
    sql "${tag}_$h" <"$schema"
    sql "${tag}_$h" -e "INSERT INTO Price (Room, RType, Price, Price2) VALUES (101, 1, 50, 70);
        INSERT INTO TenantD (RoomNo, PF, Single, EnterD, ETime, Invoce_No, GuestType, AgencyID, accno)
        VALUES (101, 1, 1, '2023-07-01', '12:00:00', 5001, 0, 0, 0)"
done
# A hotel's two settings files into FOLDER (run in the box): the connection, then the password,
# the time zone and the metrics file.
settings_files() {  # FOLDER DATABASE ZONE METRICS
    in_box install -d -m 0750 -g wadrin "$1"
    printf '%s\r\n' "$HOST" "$USER" "" "" "" "" "$2" "$PORT" |
        in_box install -m 0644 /dev/stdin "$1/wadrinIP.txt"
    printf '[Database]\nPassword=%s\n\n[Posting]\nTimeZone=%s\n\n[Records]\nMetricsFile=%s\n' \
        "$PASSWORD" "$3" "$4" | in_box install -m 0640 -g wadrin /dev/stdin "$1/WadrinRate.conf"
}
# The clock and the settings folders of a unit, in a drop-in of its own. Under AddressSanitizer:
# its allocator must not read the faked clock (a lock it holds deadlocks there), and the leak
# check at the end would need ptrace, which the units' system call filter refuses.
drop_in() {  # UNIT START [ENVIRONMENT...]
    local unit=$1 start=$2
    shift 2
    in_box mkdir -p "/run/systemd/system/$unit.d"
    printf '[Service]\nEnvironment=TZ=UTC "LD_PRELOAD=%s" "FAKETIME=@%s" %s %s\n' "$faketime" "$start" \
        ASAN_OPTIONS=verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1:detect_leaks=0 "$*" |
        in_box install -m 0644 /dev/stdin "/run/systemd/system/$unit.d/test.conf"
}

"$box_tool" start "$box" >/dev/null || fail "the systemd box did not start"
in_box() { "$box_tool" exec "$box" "$@"; }
# The programs, and the units naming them there, go in through standard input: the box sees
# neither its host's /tmp nor, in the units, a home folder or /var/tmp.
in_box install -d -m 0755 "$bin" "$xdg"
in_box install -m 0755 /dev/stdin "$bin/wadrin-rated" <"$service_exe"
in_box install -m 0755 /dev/stdin "$bin/WadrinRate" <"$command_exe"
install_unit() {  # VERIFY_NAME NAME
    local text
    text=$(sed -e "s|^ExecStart=$service_exe |ExecStart=$bin/wadrin-rated |" \
        -e "s|^ExecStart=$command_exe |ExecStart=$bin/WadrinRate |" "$units/$1")
    grep -q "^ExecStart=$bin/" <<<"$text" || fail "$1 names neither program: $(grep ExecStart <<<"$text")"
    in_box install -m 0644 /dev/stdin "/run/systemd/system/$2" <<<"$text"
}
# The box's /run is its own: the units go there, as a package's would go to /lib/systemd/system.
install_unit wadrin-rate.service wadrin-rate.service
install_unit wadrin-rate@verify.service wadrin-rate@.service
install_unit wadrin-rate-post-missed.service wadrin-rate-post-missed.service
install_unit wadrin-rate-post-missed@verify.service wadrin-rate-post-missed@.service

# 14:00 in Riyadh is 11:00 UTC, in Lisbon (summer time) 13:00 UTC: each clock starts just before.
# The single-hotel service's stays before its window; the safety nets run after every window.
drop_in "wadrin-rate@$tag-riyadh.service" "2023-07-14 10:59:57"
drop_in "wadrin-rate@$tag-lisbon.service" "2023-07-14 12:59:57"
drop_in wadrin-rate.service "2023-07-14 09:00:00" "XDG_CONFIG_DIRS=$xdg"
drop_in "wadrin-rate-post-missed@$tag-riyadh.service" "2023-07-14 14:10:00"
drop_in wadrin-rate-post-missed.service "2023-07-14 14:10:00" "XDG_CONFIG_DIRS=$xdg"
in_box systemctl daemon-reload

# No unit's runtime or state folder is, or lies inside, another unit's: systemd hands such a folder
# with all it holds to its unit's user at the start and removes it at the stop.
declare -A folders
for unit in wadrin-rate.service "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service" \
    wadrin-rate-post-missed.service "wadrin-rate-post-missed@$tag-riyadh.service"; do
    folders[$unit]=""
    for kind in Runtime:/run State:/var/lib Cache:/var/cache Logs:/var/log; do
        for f in $(in_box systemctl show -P "${kind%%:*}Directory" "$unit"); do
            folders[$unit]+=" ${kind#*:}/$f"
        done
    done
    [ -n "${folders[$unit]}" ] || fail "$unit has no runtime folder"
done
runtime_folder() { in_box systemctl show -P RuntimeDirectory "$1" | sed 's|^|/run/|'; }
for one in "${!folders[@]}"; do
    for other in "${!folders[@]}"; do
        [ "$one" != "$other" ] || continue
        for f in ${folders[$one]}; do
            for g in ${folders[$other]}; do
                [[ $g != "$f" && $g != "$f"/* ]] || fail "$other's folder $g is inside $one's $f"
            done
        done
    done
done

# Each service keeps its metrics file in its runtime folder, the only one it may write.
metrics=$(runtime_folder "wadrin-rate@$tag-riyadh.service")/wadrin-rate.prom
single_metrics=$(runtime_folder wadrin-rate.service)/wadrin-rate.prom
for h in riyadh lisbon; do
    zone=Asia/Riyadh; [ "$h" = lisbon ] && zone=Europe/Lisbon
    settings_files "/etc/wadrin-rate/$tag-$h" "${tag}_$h" "$zone" \
        "$(runtime_folder "wadrin-rate@$tag-$h.service")/wadrin-rate.prom"
done
# The single-hotel service reads the machine's settings folder, here the test's own.
settings_files "$xdg/Wadrin" "${tag}_single" UTC "$single_metrics"

in_box systemctl enable --runtime --now "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service" \
    wadrin-rate.service || fail "the services did not start"

posted() { sql "${tag}_$1" -e "SELECT COUNT(*) FROM DailyRate WHERE XDate = '2023-07-14'"; }
for _ in $(seq 1 60); do
    [ "$(posted riyadh)" = 1 ] && [ "$(posted lisbon)" = 1 ] && break
    sleep 1
done
for h in riyadh lisbon; do
    [ "$(posted $h)" = 1 ] || fail "$h is not posted once: $(posted $h)"
    t=$(sql "${tag}_$h" -e "SELECT XTime FROM DailyRate WHERE XDate = '2023-07-14'")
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
[ "$(posted single)" = 0 ] || fail "the single hotel was posted outside its window"

# The metrics files, written under the units' hardening, readable by another user (node_exporter
# runs as its own), riyadh's holding its posting; nothing else in the folder but the program's own.
as_nobody() { in_box setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
as_nobody cat "$metrics" | grep -Eq "^wadrin_postings_total\{hotel=\"$tag-riyadh\"\} 1$" ||
    fail "riyadh: no readable metrics file with its posting: $(in_box cat "$metrics" 2>&1)"
leftover=$(in_box find "$(dirname "$metrics")" -maxdepth 1 -name 'wadrin-rate.prom?*')
[ -z "$leftover" ] || fail "riyadh: temporary metrics files left: $leftover"
as_nobody cat "$single_metrics" | grep -Eq '^wadrin_postings_total\{hotel=""\} 0$' ||
    fail "the single hotel: no readable metrics file: $(in_box cat "$single_metrics" 2>&1)"

main_pid() { in_box systemctl show -P MainPID "$1"; }
# Reloaded: the same process reads its settings again and says so in the journal, once a reload.
reload() {  # UNIT
    local unit=$1 pid before n=""
    pid=$(main_pid "$unit")
    before=$(in_box journalctl -u "$unit" --no-pager -o cat | grep -c '^settings read again' || true)
    in_box systemctl reload "$unit" || fail "systemctl reload $unit refused"
    for _ in $(seq 1 50); do
        n=$(in_box journalctl -u "$unit" --no-pager -o cat | grep -c '^settings read again' || true)
        [ "$n" -gt "$before" ] && break
        sleep 0.1
    done
    [ "$n" = $((before + 1)) ] || fail "$unit: not read again once after the reload ($before, then $n)"
    [ "$(main_pid "$unit")" = "$pid" ] && in_box systemctl is-active --quiet "$unit" ||
        fail "$unit: the reload ended the process"
}
# A file written again is a new file renamed over the old one, which lives until then: a new inode.
file_id() { in_box stat -c %i "$1" 2>/dev/null || echo gone; }

# Restarting and stopping the single-hotel service (a watchdog, an upgrade, an administrator)
# leaves riyadh's figures where they are, and riyadh goes on writing them at its next write.
riyadh_file=$(file_id "$metrics")
in_box systemctl restart wadrin-rate.service || fail "the single hotel's service did not restart"
[ "$(file_id "$metrics")" = "$riyadh_file" ] || fail "restarting the single hotel's service touched $metrics"
reload wadrin-rate.service
in_box systemctl stop wadrin-rate.service
[ "$(file_id "$metrics")" = "$riyadh_file" ] || fail "stopping the single hotel's service touched $metrics"
in_box test ! -e "$single_metrics" || fail "the single hotel's figures outlived its service"
reload "wadrin-rate@$tag-riyadh.service"
written=""
for _ in $(seq 1 50); do
    written=$(file_id "$metrics")
    [ "$written" != "$riyadh_file" ] && [ "$written" != gone ] && break
    sleep 0.1
done
[ "$written" != "$riyadh_file" ] && [ "$written" != gone ] ||
    fail "riyadh's metrics file was not written again after its reload ($riyadh_file, then $written)"
as_nobody cat "$metrics" | grep -Eq "^wadrin_postings_total\{hotel=\"$tag-riyadh\"\} 1$" ||
    fail "riyadh's metrics file lost its posting: $(in_box cat "$metrics" 2>&1)"

# The safety nets, after every window of the day: riyadh's finds its date posted, the single
# hotel's posts the date its service did not (each ends with 0).
# A oneshot has no start timeout of its own: one that hangs fails here instead.
timeout 60 "$box_tool" exec "$box" systemctl start "wadrin-rate-post-missed@$tag-riyadh.service" \
    wadrin-rate-post-missed.service || fail "a safety net failed or did not end"
[ "$(posted riyadh)" = 1 ] && [ "$(posted single)" = 1 ] || fail "the safety nets did not leave each date posted once"

in_box systemctl stop "wadrin-rate@$tag-riyadh.service" "wadrin-rate@$tag-lisbon.service"
echo "units: both hotels posted once, each at its own 14:00; reloads kept their processes; the" \
    "single hotel's restart and stop left riyadh's figures; the safety nets ran"
