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
[ -x build/src/kelvane-cli ] || bash scripts/build.sh >/dev/null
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
# 64 MiB of prose-like lines in CR LF paragraphs, the same every time.
[ -f "$large" ] || python3 - "$large" <<'PY'
import random, sys
words = 'and the harbour north copper lantern river keeper winter mild stone letter'.split()
rng = random.Random(64)
lines = []
for i in range(2000):
    lines.append(' '.join(rng.choice(words) for _ in range(rng.randint(6, 12))) +
                 (',' if i % 3 else '.') + '\r\n' + ('\r\n' if i % 9 == 8 else ''))
block = ''.join(lines).encode()
with open(sys.argv[1], 'wb') as out:
    out.write((block * (64 * 2**20 // len(block) + 1))[:64 * 2**20])
PY
cp tests/web/page_test.mjs "$modules/page_test.mjs"
node "$modules/page_test.mjs" build-web/kelvane.html build/src/kelvane-cli build-web/page-test "$large"
