// Many small files through the page in headless Chromium: N files of a few dozen bytes from
// the picker to "Done.", in mode 3, three runs after a warm-up; prints the median
// milliseconds per file, and the files per second. WHERE: "disk" or "hosted", as
// web_page_bench.mjs.
//   node bench/web_many_bench.mjs PAGE FOLDER N [disk|hosted]
//   (puppeteer-core from KELVANE_NODE_MODULES; FOLDER is made, N files written in it)
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { openKelvanePage } from './web_bench_page.mjs';
const [pagePath, folder, count, where = 'disk'] = process.argv.slice(2);
const n = Number(count);
rmSync(folder, { recursive: true, force: true });
mkdirSync(folder, { recursive: true });
for (let i = 0; i < n; ++i) writeFileSync(join(folder, `f${i}.txt`), `file ${i}\r\nits line\r\n\r\nand more`);
const { page, close } = await openKelvanePage(pagePath, where);
await (await page.$('#picker')).uploadFile(...readdirSync(folder).map((f) => resolve(folder, f)));
await page.waitForFunction((k) => document.querySelectorAll('#results tbody tr').length === k,
  { timeout: 600000 }, n);
await page.click('input[name=mode][value="3"]');
const perFile = [];
for (let run = 0; run < 4; ++run) {
  const started = Date.now();
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'),
    { polling: 5, timeout: 600000 });
  if (run > 0) perFile.push((Date.now() - started) / n);
}
await close();
rmSync(folder, { recursive: true, force: true });
const median = perFile.sort((a, b) => a - b)[1];
console.log(`${median.toFixed(2)} ${(1000 / median).toFixed(0)}`);
