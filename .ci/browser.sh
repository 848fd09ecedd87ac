#!/usr/bin/env bash
# The JavaScript package's page in Debian's headless chromium, driven by
# puppeteer-core (a dev dependency, which downloads no browser).  Needs the
# WebAssembly module and js/dist that ./build.sh test builds; the
# screenshot stays in build-wasm/demo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v chromium >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null
fi
(cd js && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
(cd js && ZUV_SCREENSHOT=build-wasm/demo.png node --test browser/)
echo "screenshot: build-wasm/demo.png"
