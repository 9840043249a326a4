#!/bin/sh
# Runs the operator page test (web/page_test.js) in Debian's headless Chromium; installs the
# test's locked packages first when they are missing. Exit 77 (skipped) without node, npm or
# chromium.
set -eu
velandrix="$1"
work="$2"
web="$(dirname "$0")/web"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "node or npm is missing: the page test is skipped"
    exit 77
fi
if [ -z "${CHROMIUM:-}" ] && ! command -v chromium >/dev/null 2>&1 &&
    ! command -v chromium-browser >/dev/null 2>&1; then
    echo "chromium is missing: the page test is skipped"
    exit 77
fi
# puppeteer-core downloads no browser; the installer keeps any helper from trying.
"$(dirname "$0")/install_packages.sh" "$web" puppeteer-core
exec node "$web/page_test.js" "$velandrix" "$work"
