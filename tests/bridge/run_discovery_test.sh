#!/bin/sh
# Runs the multicast discovery test (client/discovery_test.js) inside a network namespace of its
# own with only a loopback interface (multicast on, 224.0.0.0/4 routed to it), so that its probes
# never reach a real network. Exit 77 (skipped) without node or npm, or where the namespace
# cannot be made (it needs root and unshare).
set -eu
velandrix="$1"
work="$2"
client="$(dirname "$0")/client"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "node or npm is missing: the discovery test is skipped"
    exit 77
fi
if ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null 2>&1; then
    echo "no network namespace can be made here (root, unshare and ip are needed):" \
         "the multicast discovery test is skipped"
    exit 77
fi
"$(dirname "$0")/install_packages.sh" "$client" onvif node-onvif
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo && exec node "$0" "$1" "$2"' \
    "$client/discovery_test.js" "$velandrix" "$work"
