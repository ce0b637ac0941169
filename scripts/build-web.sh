#!/usr/bin/env bash
# Builds Kelvane for the web into build-web/: the rewrite layer compiled to WebAssembly with
# SIMD through CMake (build-web/kelvane-engine.js, the module inside it, for node and the page's worker)
# and the page, one self-contained file (build-web/kelvane.html) that works opened from
# disk and from any static host. Installs Debian's emscripten when em++ is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v em++ >/dev/null || bash scripts/install-deps.sh web
out=build-web
# Debian keeps the JavaScript modules emscripten runs (acorn) where its own node looks; a node
# of another origin may not.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# The engine: the rewrite layer's sources and character tables as the native build has them
# (src/core/CMakeLists.txt), compiled by emscripten's toolchain (src/web/CMakeLists.txt).
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" --target kelvane-engine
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
