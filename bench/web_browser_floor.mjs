// What the browser itself takes for a file, whatever the page does with it: reading it in a
// worker (with a reader that brings its own 1 MiB buffer, and with the stream's own chunks),
// making a Blob of its size from 4 MiB parts, and writing its size to the page's storage
// through a sync handle. Medians of three runs after one, in milliseconds.
//   node bench/web_browser_floor.mjs FILE   (puppeteer-core from KELVANE_NODE_MODULES)
import { resolve } from 'node:path';

import { openServedPage } from './web_bench_page.mjs';
const [file] = process.argv.slice(2);
const worker = `
const ways = {
  async ownBuffer(file) {
    const reader = file.stream().getReader({ mode: 'byob' });
    let buffer = new ArrayBuffer(1 << 20);
    for (;;) {
      const { done, value } = await reader.read(new Uint8Array(buffer));
      if (done) return;
      buffer = value.buffer;
    }
  },
  async streamChunks(file) {
    const reader = file.stream().getReader();
    while (!(await reader.read()).done);
  },
  async blob(file) {
    const part = new Uint8Array(4 << 20).fill(65);
    const parts = [];
    for (let at = 0; at < file.size; at += part.length) parts.push(new Blob([part]));
    const blob = new Blob(parts);
    await blob.slice(blob.size - 1).arrayBuffer();
  },
  async storage(file) {
    const root = await navigator.storage.getDirectory();
    const handle = await (await root.getFileHandle('floor', { create: true })).createSyncAccessHandle();
    const part = new Uint8Array(4 << 20).fill(65);
    handle.truncate(0);
    for (let at = 0; at < file.size; at += part.length) handle.write(part, { at });
    handle.flush();
    handle.close();
  },
};
onmessage = async ({ data: file }) => {
  const result = {};
  for (const [name, way] of Object.entries(ways)) {
    const times = [];
    for (let run = 0; run < 4; ++run) {
      const started = performance.now();
      await way(file);
      if (run > 0) times.push(performance.now() - started);
    }
    result[name] = times.sort((a, b) => a - b)[1];
  }
  postMessage(result);
};`;
const { page, close } = await openServedPage({
  '/worker.js': ['text/javascript', worker],
  '/': ['text/html', '<!doctype html><input type=file id=f>'],
});
await (await page.$('#f')).uploadFile(resolve(file));
const result = await page.evaluate(() => new Promise((done) => {
  const w = new Worker('worker.js');
  w.onmessage = (event) => done(event.data);
  w.postMessage(document.getElementById('f').files[0]);
}));
await close();
for (const [name, ms] of Object.entries(result)) console.log(`${name.padEnd(14)} ${ms.toFixed(0)} ms`);
