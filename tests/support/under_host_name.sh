#!/bin/sh
# Runs a test program under a host name of its own, in a UTS namespace, so that the computer name
# that the code under test reads is one that the test knows. Programs that the test starts
# inherit the name.
#   under_host_name.sh NAME PROGRAM [ARGUMENTS...]
# Where this machine does not allow the namespace, the program runs under the machine's own name,
# and the tests compare the name with that one.
set -eu
name=$1
shift
# shellcheck disable=SC2016 # the inner shell expands its own arguments
if unshare --uts sh -c 'hostname "$0"' "$name" 2>/dev/null; then
    exec unshare --uts sh -c 'hostname "$0" && exec "$@"' "$name" "$@"
fi
echo "under_host_name.sh: unshare --uts is not allowed here; the host name stays $(hostname)" >&2
exec "$@"
