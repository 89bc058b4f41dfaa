#!/bin/sh
# Checks the shipped Prometheus alert rules and runs their unit tests: promtool comes with
# Debian's prometheus package, which scripts/setup installs.
set -eu
here=$(dirname "$0")
if ! command -v promtool >/dev/null 2>&1; then
    echo "promtool not found: install Debian's prometheus package (scripts/setup does)" >&2
    exit 1
fi
promtool check rules "$here/wadrin-rate.rules.yml"
promtool test rules "$here/wadrin-rate.rules.test.yml"
