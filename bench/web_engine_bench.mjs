// The engine alone in a Chromium worker: the page's WebAssembly engine (build-web/
// kelvane-engine.js) fed a text held in memory in the worker's 1 MiB pieces, as the page's
// worker feeds it, the output taken and dropped: no file read, no output kept. Prints the
// median of five runs after one, in milliseconds, beside which bench/web_rewrite_bench
// gives the same engine natively.
//   node bench/web_engine_bench.mjs ENGINE_JS FILE MODE   (puppeteer-core from KELVANE_NODE_MODULES)
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { openServedPage } from './web_bench_page.mjs';
const [engineJs, file, mode] = process.argv.slice(2);
const worker = `
importScripts('kelvane-engine.js');
onmessage = async (event) => {
  const engine = await KelvaneEngine();
  const bytes = new Uint8Array(await (await fetch('text')).arrayBuffer());
  const mode = event.data;
  // What the mode takes for a line break, as the engine's table says.
  let anyBreaks = 1;
  for (let i = 0; i < engine._kv_mode_count(); ++i) {
    if (engine._kv_mode_value(i) === Number(mode)) anyBreaks = engine._kv_mode_crlf(i) ? 0 : 1;
  }
  const join = engine._malloc(1);
  engine.HEAPU8[join] = 32;
  const times = [];
  for (let run = 0; run < 6; ++run) {
    const started = performance.now();
    const handle = engine._kv_new(mode, anyBreaks, 0, 1, 0, 2, join, 1, 0, join, 0);
    while (engine._kv_next_reading(handle) > 0) {
      let ended = true;
      for (let at = 0; at < bytes.length; at += 1 << 20) {
        const piece = bytes.subarray(at, Math.min(bytes.length, at + (1 << 20)));
        engine.HEAPU8.set(piece, engine._kv_piece(handle, piece.length));
        const more = engine._kv_feed(handle, piece.length);
        engine._kv_take_output(handle);
        if (more <= 0) {
          ended = at + piece.length === bytes.length;
          break;
        }
      }
      engine._kv_end_reading(handle, ended ? 1 : 0);
      engine._kv_take_output(handle);
    }
    engine._kv_free(handle);
    if (run > 0) times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  postMessage(times[2]);
};`;
const { page, close } = await openServedPage({
  '/kelvane-engine.js': ['text/javascript', readFileSync(engineJs)],
  '/kelvane-engine.wasm': ['application/wasm',
    readFileSync(join(dirname(engineJs), 'kelvane-engine.wasm'))],
  '/text': ['application/octet-stream', readFileSync(file)],
  '/worker.js': ['text/javascript', worker],
  '/': ['text/html', '<!doctype html><title>engine</title>'],
});
const ms = await page.evaluate((mode) => new Promise((done) => {
  const w = new Worker('worker.js');
  w.onmessage = (event) => done(event.data);
  w.postMessage(mode);
}), Number(mode));
await close();
console.log(ms.toFixed(1));
