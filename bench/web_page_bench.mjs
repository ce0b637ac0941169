// The page end to end in headless Chromium: a file from the picker to its download ready, in
// one mode, five times after a warm-up; prints the median seconds and the worker's own
// median time in the engine, in milliseconds.
//   node bench/web_page_bench.mjs PAGE FILE MODE   (puppeteer-core from NODE_PATH)
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const require = createRequire(resolve(process.env.KELVANE_NODE_MODULES ?? '.', 'x.js'));
const puppeteer = require('puppeteer-core');
const [pagePath, file, mode] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  headless: true,
});
const page = await browser.newPage();
await page.goto(`file://${resolve(pagePath)}`);
await page.waitForSelector('input[name=mode]');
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
await browser.close();
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`${median(totals).toFixed(3)} ${median(engine).toFixed(1)}`);
