// The page end to end in headless Chromium: a file from the picker to its download ready, in
// one mode, five times after a warm-up; prints the median seconds and the worker's own
// median time in the engine, in milliseconds. WHERE: "disk" opens the page from disk (outputs
// kept as Blobs), "hosted" from a server of its own (outputs in the page's storage).
//   node bench/web_page_bench.mjs PAGE FILE MODE [disk|hosted]
//   (puppeteer-core from KELVANE_NODE_MODULES)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const require = createRequire(resolve(process.env.KELVANE_NODE_MODULES ?? '.', 'x.js'));
const puppeteer = require('puppeteer-core');
const [pagePath, file, mode, where = 'disk'] = process.argv.slice(2);
const server = createServer((request, response) => {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(readFileSync(pagePath));
});
if (where === 'hosted') await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  headless: true,
});
const page = await browser.newPage();
await page.goto(where === 'hosted'
  ? `http://127.0.0.1:${server.address().port}/kelvane.html` : `file://${resolve(pagePath)}`);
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
server.close();
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`${median(totals).toFixed(3)} ${median(engine).toFixed(1)}`);
