#!/usr/bin/env bash
# Builds Kelvane for the web into build-web/: the rewrite layer compiled to WebAssembly with
# SIMD (build-web/kelvane-engine.js, the module inside it, for node and the page's worker)
# and the page, one self-contained file (build-web/kelvane.html) that works opened from
# disk and from any static host. Installs Debian's emscripten when em++ is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v em++ >/dev/null || bash scripts/install-deps.sh web
out=build-web
# Debian keeps the JavaScript modules emscripten runs (acorn) where its own node looks; a node
# of another origin may not.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
mkdir -p "$out/generated"

unicode=/usr/share/unicode
awk -f cmake/unicode_tables.awk "$unicode/UnicodeData.txt" "$unicode/Scripts.txt" \
  "$unicode/ScriptExtensions.txt" "$unicode/EastAsianWidth.txt" >"$out/generated/unicode_tables.inc"

exports=_kv_new,_kv_free,_kv_next_reading,_kv_piece,_kv_feed,_kv_end_reading,_kv_take_output
exports+=,_kv_output,_kv_changed,_kv_keeps_text,_kv_breaks_changed,_kv_error,_kv_mode_count
exports+=,_kv_mode_value,_kv_mode_crlf
exports+=,_kv_mode_caption,_kv_mode_word,_malloc,_free
# -msse2 with -msimd128: the engine's SSE2 scans as WebAssembly SIMD; -mbulk-memory: memcpy
# as one instruction, not a loop or a call out to JavaScript (unwrap copies line by line). The module
# (kelvane-engine.wasm) goes into the page as text and is handed to the loader, whose own
# way to get it, fetch(), a page opened from disk and its security policy both refuse.
em++ -std=c++20 -O3 -msimd128 -msse2 -mbulk-memory -fexceptions -DNDEBUG \
  -I src/core -I src -I "$out/generated" \
  src/core/base/modes.cpp src/core/rewrite/*.cpp src/core/platform/wasm/scratch_wasm.cpp \
  src/web/kelvane_web.cpp \
  -sMODULARIZE=1 -sEXPORT_NAME=KelvaneEngine -sALLOW_MEMORY_GROWTH=1 \
  -sENVIRONMENT=web,worker,node -sDYNAMIC_EXECUTION=0 -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString \
  -o "$out/kelvane-engine.js"
echo "web: $out/kelvane-engine.js and .wasm ($(stat -c %s "$out/kelvane-engine.wasm") bytes)"

# The page: the worker (the engine, then worker.js) and the page's own script inside one HTML
# file, the script allowed by its hash in the page's security policy and nothing else.
python3 - "$out" <<'PY'
import base64, hashlib, sys
out = sys.argv[1]
read = lambda path: open(path, encoding='utf-8').read()
wasm = base64.b64encode(open(f'{out}/kelvane-engine.wasm', 'rb').read()).decode()
worker = (read(f'{out}/kelvane-engine.js') + f"\nconst kelvaneWasm = '{wasm}';\n" +
          read('src/web/worker.js'))
app = read('src/web/app.js')
for name, text in (('worker', worker), ('app', app)):
    if '</script' in text.lower() or '<!--' in text:
        sys.exit(f'build-web: the {name} script holds text that would end its <script> early')
digest = base64.b64encode(hashlib.sha256(app.encode()).digest()).decode()
page = read('src/web/page.html')
page = page.replace('@SCRIPT_HASH@', f"'sha256-{digest}'")
page = page.replace('@WORKER@', worker).replace('@APP@', app)
open(f'{out}/kelvane.html', 'w', encoding='utf-8').write(page)
PY
echo "web: $out/kelvane.html ($(stat -c %s "$out/kelvane.html") bytes)"
