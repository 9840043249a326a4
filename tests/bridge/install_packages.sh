#!/bin/sh
# Installs the locked npm packages of FOLDER (npm ci) unless they are installed already from its
# package-lock.json. One install at a time: tests that share the folder, in one suite or in two
# copies of it, wait for each other instead of installing over each other, and a test never takes
# a folder whose install is under way (npm ci makes the packages' folders before it fills them):
# the install is known to be whole by a stamp written after it, naming the lock file it installed.
# Usage: install_packages.sh FOLDER PACKAGE...
set -eu
folder="$1"
shift
stamp="$folder/node_modules/.installed-from"
lock_sum() {
    sha256sum "$folder/package-lock.json" | cut -d' ' -f1
}
present() {
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(lock_sum)" ] || return 1
    for package in "$@"; do
        [ -d "$folder/node_modules/$package" ] || return 1
    done
}
present "$@" && exit 0
exec 9>"$folder/.install.lock"
flock 9
present "$@" && exit 0
(cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
lock_sum >"$stamp"
