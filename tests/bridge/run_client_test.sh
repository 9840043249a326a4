#!/bin/sh
# Runs one of the ONVIF client tests of client/ (SCRIPT: onvif_client_test.js, clients_test.js);
# installs the clients' locked packages first when they are missing. Exit 77 (skipped) without
# node or npm.
# Usage: run_client_test.sh SCRIPT VELANDRIX WORK
set -eu
script="$1"
velandrix="$2"
work="$3"
client="$(dirname "$0")/client"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "node or npm is missing: $script is skipped"
    exit 77
fi
"$(dirname "$0")/install_packages.sh" "$client" onvif node-onvif
exec node "$client/$script" "$velandrix" "$work"
