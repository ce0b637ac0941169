// Holds the WebAssembly engine to the case table under node, each text fed as the page's
// worker feeds it: every reading asked for, from the start, in pieces of several sizes.
//   node tests/web/engine_cases.mjs build-web/kelvane-engine.js CASES
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const require = createRequire(import.meta.url);
const KelvaneEngine = require(resolve(process.argv[2]));
const cases = readFileSync(process.argv[3], 'utf8').trim().split('\n').map((l) => JSON.parse(l));
// Handed the module, as the page's worker is: the loader's own fetch() takes no file path.
const engine = await KelvaneEngine({
  wasmBinary: readFileSync(resolve(process.argv[2]).replace(/\.js$/, '.wasm')),
});

const fromHex = (hex) => Uint8Array.from(hex.match(/../g) ?? [], (h) => parseInt(h, 16));
const toHex = (bytes) => Buffer.from(bytes).toString('hex');

function rewrite(c, text, sizes) {
  const join = fromHex(c.joinWith);
  const joinAt = engine._malloc(Math.max(join.length, 1));
  engine.HEAPU8.set(join, joinAt);
  const handle = engine._kv_new(c.mode, c.any, c.encoding ?? 0, c.structure, 0, c.hyphens, joinAt,
    join.length, 0, joinAt, 0);
  engine._free(joinAt);
  if (handle === 0) throw new Error(`mode ${c.mode} refused`);
  const parts = [];
  const take = () => {
    const n = engine._kv_take_output(handle);
    if (n > 0) parts.push(engine.HEAPU8.slice(engine._kv_output(handle), engine._kv_output(handle) + n));
  };
  let reading;
  while ((reading = engine._kv_next_reading(handle)) > 0) {
    if (reading === 2) parts.length = 0; // a writing starts afresh: a guess's output goes
    let at = 0;
    let ended = true;
    for (let k = 0; at < text.length; ++k) {
      const n = Math.min(sizes[k % sizes.length], text.length - at);
      const piece = engine._kv_piece(handle, n);
      engine.HEAPU8.set(text.subarray(at, at + n), piece);
      at += n;
      const more = engine._kv_feed(handle, n);
      if (more < 0) throw new Error(engine.UTF8ToString(engine._kv_error(handle)));
      take();
      if (more === 0) {
        ended = at === text.length;
        break;
      }
    }
    if (engine._kv_end_reading(handle, ended ? 1 : 0) < 0) throw new Error(engine.UTF8ToString(engine._kv_error(handle)));
    take();
  }
  if (reading < 0) throw new Error(engine.UTF8ToString(engine._kv_error(handle)));
  const changed = engine._kv_changed(handle) === 1;
  const kept = engine._kv_keeps_text(handle) === 1;
  engine._kv_free(handle);
  return { out: kept ? Buffer.from(text) : Buffer.concat(parts), changed };
}

let failed = 0;
for (const c of cases) {
  const text = fromHex(c.in);
  for (const sizes of [[1 << 16], [1], [3, 5]]) {
    const { out, changed } = rewrite(c, text, sizes);
    if (toHex(out) !== c.out || changed !== (c.out !== c.in)) {
      if (++failed <= 10) {
        console.error(`mode ${c.mode}, pieces ${sizes}: in ${c.in}\n  expected ${c.out}\n  got      ${toHex(out)} (changed ${changed})`);
      }
    }
  }
}
console.log(`web engine under node: ${cases.length} cases, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
