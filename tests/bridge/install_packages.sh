#!/bin/sh
# Installs the locked npm packages of FOLDER (npm ci) unless every PACKAGE is there already. One
# install at a time: tests that share the folder, in one suite or in two copies of it, wait for
# each other instead of installing over each other.
# Usage: install_packages.sh FOLDER PACKAGE...
set -eu
folder="$1"
shift
present() {
    for package in "$@"; do
        [ -d "$folder/node_modules/$package" ] || return 1
    done
}
present "$@" && exit 0
exec 9>"$folder/.install.lock"
flock 9
present "$@" && exit 0
cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
