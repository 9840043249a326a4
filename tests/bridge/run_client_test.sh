#!/bin/sh
# Runs the ONVIF client test (client/onvif_client_test.js); installs the client's locked
# package first when it is missing. Exit 77 (skipped) without node or npm.
set -eu
velandrix="$1"
work="$2"
client="$(dirname "$0")/client"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "node or npm is missing: the ONVIF client test is skipped"
    exit 77
fi
"$(dirname "$0")/install_packages.sh" "$client" onvif
exec node "$client/onvif_client_test.js" "$velandrix" "$work"
