// What the web benchmarks share: headless Chromium with a page either served from a server
// of their own (so that the page has an origin, and storage of its own) or opened from disk.
//   const { page, close } = await openServedPage(files, path)   files: { '/path': [type, body] }
//   const { page, close } = await openPageFromDisk(file)
//   const { page, close } = await openKelvanePage(page, 'disk' | 'hosted')   (the built page)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const require = createRequire(resolve(process.env.KELVANE_NODE_MODULES ?? '.', 'x.js'));
const puppeteer = require('puppeteer-core');

async function openPage(url, server = null) {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
    headless: true,
  });
  const page = await browser.newPage();
  await page.goto(url);
  const close = async () => {
    await browser.close();
    server?.close();
  };
  return { page, close };
}

export async function openServedPage(files, path = '/') {
  const server = createServer((request, response) => {
    const file = files[request.url];
    if (!file) return response.writeHead(404).end();
    response.writeHead(200, { 'content-type': file[0] }).end(file[1]);
  });
  await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
  return openPage(`http://127.0.0.1:${server.address().port}${path}`, server);
}

export function openPageFromDisk(file) {
  return openPage(`file://${resolve(file)}`);
}

// The built page (kelvane.html) opened from disk or served, its modes offered.
export async function openKelvanePage(pagePath, where) {
  const opened = where === 'hosted'
    ? await openServedPage({ '/kelvane.html': ['text/html; charset=utf-8', readFileSync(pagePath)] },
      '/kelvane.html')
    : await openPageFromDisk(pagePath);
  await opened.page.waitForSelector('input[name=mode]');
  return opened;
}
