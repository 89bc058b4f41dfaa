#!/usr/bin/env bash
# The manual page renders as man -l shows it, and through groff with every warning on, without a
# single warning.
set -euo pipefail
page=$1
man_says=$(LC_ALL=C.UTF-8 MANPAGER=cat MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
groff_says=$(LC_ALL=C.UTF-8 groff -ww -t -man -Tutf8 -z "$page" 2>&1)
if [ -n "$man_says$groff_says" ]; then
    printf '%s:\n%s\n%s\n' "$page" "$man_says" "$groff_says" >&2
    exit 1
fi
