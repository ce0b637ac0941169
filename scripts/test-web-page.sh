#!/usr/bin/env bash
# The web page in headless Chromium (tests/web/page_test.mjs): Debian's chromium, driven by
# puppeteer-core from npm, kept in a cache outside the checkout. Builds the page and the
# native kelvane-cli it is held to when they are missing. Screenshots and downloads go to
# build-web/page-test/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
bash scripts/install-deps.sh web
if ! command -v chromium >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium unzip
fi
command -v unzip >/dev/null || bash scripts/install-deps.sh test
# kelvane-cli, and the text maker of the benchmarks for the large file.
[ -x build/src/kelvane-cli ] && [ -x build/bench/kelvane-gentext ] ||
  bash scripts/build.sh -DKELVANE_BUILD_BENCH=ON >/dev/null
bash scripts/build-web.sh
modules=${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-web-node
mkdir -p "$modules"
cp tests/web/package.json "$modules/package.json"
if ! (cd "$modules" && node -e "require('puppeteer-core/package.json').version === '23.11.1' || process.exit(1)") 2>/dev/null; then
  if ! (cd "$modules" && npm install --no-audit --no-fund --loglevel=error); then
    echo "web page: skipped: puppeteer-core is not in $modules and npm could not install it"
    exit 0
  fi
fi
large=build-web/page-test-typical-64.txt
[ -f "$large" ] || build/bench/kelvane-gentext typical 64 "$large"
cp tests/web/page_test.mjs "$modules/page_test.mjs"
node "$modules/page_test.mjs" build-web/kelvane.html build/src/kelvane-cli build-web/page-test "$large"
