// The engine alone in a Chromium worker: the page's WebAssembly engine (build-web/
// kelvane-engine.js) fed a text held in memory in the worker's 1 MiB pieces, as the page's
// worker feeds it, the output taken and dropped: no file read, no output kept. Prints the
// median of five runs after one, in milliseconds, beside which bench/web_rewrite_bench
// gives the same engine natively.
//   node bench/web_engine_bench.mjs ENGINE_JS FILE MODE   (puppeteer-core from KELVANE_NODE_MODULES)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';

const require = createRequire(resolve(process.env.KELVANE_NODE_MODULES ?? '.', 'x.js'));
const puppeteer = require('puppeteer-core');
const [engineJs, file, mode] = process.argv.slice(2);
const worker = `
importScripts('kelvane-engine.js');
onmessage = async (event) => {
  const engine = await KelvaneEngine();
  const bytes = new Uint8Array(await (await fetch('text')).arrayBuffer());
  const mode = event.data;
  const join = engine._malloc(1);
  engine.HEAPU8[join] = 32;
  const times = [];
  for (let run = 0; run < 6; ++run) {
    const started = performance.now();
    const loop = mode <= 3 ? 0 : 1;
    const handle = engine._kv_new(mode, loop, 0, 1, 0, 2, join, 1);
    while (engine._kv_next_reading(handle) > 0) {
      for (let at = 0; at < bytes.length; at += 1 << 20) {
        const piece = bytes.subarray(at, Math.min(bytes.length, at + (1 << 20)));
        engine.HEAPU8.set(piece, engine._kv_piece(handle, piece.length));
        const more = engine._kv_feed(handle, piece.length);
        engine._kv_take_output(handle);
        if (more <= 0) break;
      }
      engine._kv_end_reading(handle);
      engine._kv_take_output(handle);
    }
    engine._kv_free(handle);
    if (run > 0) times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  postMessage(times[2]);
};`;
const files = {
  '/kelvane-engine.js': readFileSync(engineJs),
  '/kelvane-engine.wasm': readFileSync(join(dirname(engineJs), 'kelvane-engine.wasm')),
  '/text': readFileSync(file),
  '/worker.js': worker,
  '/': '<!doctype html><title>engine</title>',
};
const types = { '/kelvane-engine.wasm': 'application/wasm', '/': 'text/html', '/worker.js': 'text/javascript', '/kelvane-engine.js': 'text/javascript' };
const server = createServer((request, response) => {
  const body = files[request.url];
  if (!body) return response.writeHead(404).end();
  response.writeHead(200, { 'content-type': types[request.url] ?? 'application/octet-stream' }).end(body);
});
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  headless: true,
});
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
const ms = await page.evaluate((mode) => new Promise((done) => {
  const w = new Worker('worker.js');
  w.onmessage = (event) => done(event.data);
  w.postMessage(mode);
}), Number(mode));
await browser.close();
server.close();
console.log(ms.toFixed(1));
