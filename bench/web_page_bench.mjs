// The page end to end in headless Chromium: a file from the picker to its download ready, in
// one mode, five times after a warm-up; prints the median seconds and the worker's own
// median time in the engine, in milliseconds. WHERE: "disk" opens the page from disk (outputs
// kept as Blobs), "hosted" from a server of its own (outputs in the page's storage).
//   node bench/web_page_bench.mjs PAGE FILE MODE [disk|hosted]
//   (puppeteer-core from KELVANE_NODE_MODULES)
import { resolve } from 'node:path';

import { openKelvanePage } from './web_bench_page.mjs';
const [pagePath, file, mode, where = 'disk'] = process.argv.slice(2);
const { page, close } = await openKelvanePage(pagePath, where);
await (await page.$('#picker')).uploadFile(resolve(file));
await page.click(`input[name=mode][value="${mode}"]`);
const totals = [];
const engine = [];
for (let run = 0; run < 6; ++run) {
  const started = Date.now();
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'),
    { polling: 5, timeout: 600000 });
  const seconds = (Date.now() - started) / 1000;
  const spent = JSON.parse(await page.$eval('#results tbody tr', (r) => r.dataset.spent));
  if (run > 0) {
    totals.push(seconds);
    engine.push(spent.engineMs);
  }
}
await close();
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`${median(totals).toFixed(3)} ${median(engine).toFixed(1)}`);
