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
if [ ! -d "$web/node_modules/puppeteer-core" ]; then
    # puppeteer-core downloads no browser; the skip variable keeps any helper from trying.
    (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
exec node "$web/page_test.js" "$velandrix" "$work"
