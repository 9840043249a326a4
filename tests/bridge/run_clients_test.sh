#!/bin/sh
# Runs the two-client test (client/clients_test.js); installs the clients' locked packages first
# when they are missing. Exit 77 (skipped) without node or npm.
set -eu
velandrix="$1"
work="$2"
client="$(dirname "$0")/client"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "node or npm is missing: the two-client test is skipped"
    exit 77
fi
"$(dirname "$0")/install_packages.sh" "$client" onvif node-onvif
exec node "$client/clients_test.js" "$velandrix" "$work"
