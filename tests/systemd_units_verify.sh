#!/bin/sh
# Checks the systemd units with systemd-analyze verify: any complaint fails, a warning about an
# unknown key included. The manual page is not looked up (the package installs it).
#   systemd_units_verify.sh FOLDER   the units, with ExecStart naming the built program
set -u
cd "$1" || exit 1
out=$(systemd-analyze verify --man=no ./*.service ./*.timer 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
    printf '%s\n' "$out"
    echo "systemd-analyze verify: exit code $rc"
    exit 1
fi
