#!/usr/bin/env bash
# Kelvane for the web: builds it (scripts/build-web.sh) and holds the WebAssembly engine to
# the case table under node, each text fed as the page's worker feeds it. Needs the native
# build's case table (scripts/build.sh makes build/tests/web/web_case_table).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-web.sh
build/tests/web/web_case_table >build-web/cases.jsonl
node tests/web/engine_cases.mjs build-web/kelvane-engine.js build-web/cases.jsonl
