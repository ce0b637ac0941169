// The page in headless Chromium, opened from disk as a user would: files through the picker,
// a folder through the folder picker and through a drop, pasted text, every mode, each
// download and the zip of them all held to kelvane-cli's bytes for the same files, one
// large file, and no request but the page's own, data: and blob:. Screenshots are kept.
//   node tests/web/page_test.mjs PAGE CLI WORK [LARGE_FILE]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const [pagePath, cli, work, large] = process.argv.slice(2).map((p) => resolve(p));
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

// The inputs: a folder of texts of every kind the modes treat differently.
const inputs = join(work, 'in');
rmSync(work, { recursive: true, force: true });
mkdirSync(join(inputs, 'sub'), { recursive: true });
const texts = {
  'pasted from a PDF.txt': 'Pasted from\r\na PDF file.\r\n\r\nSecond para\r\ngoes here.\r\n',
  'lf only.txt': 'one\ntwo\n\nthree - four\nkilo-\nmetres and kilometres\n',
  'no double break.txt': 'a\r\nb\r\nc',
  'empty.txt': '',
  'sub/list.txt': '- Walk the\n  dog\n- Feed the cat\n\n> quoted\n> lines\n',
  'sub/ünïcode name.txt': '中文\n文字\r\n\r\nhello\r\nworld\r\n',
  // UTF-16 with its mark, which the runs below read as UTF-16 (kelvane-cli's --encoding auto).
  'utf-16.txt': Buffer.from('\ufeffone\r\ntwo\r\n\r\nkilo-\nmetres kilometres\r\n', 'utf16le'),
};
for (const [name, text] of Object.entries(texts)) writeFileSync(join(inputs, name), text);

// What kelvane-cli writes for each file in a mode.
function cliOutputs(mode) {
  const out = join(work, `cli-${mode}`);
  mkdirSync(out, { recursive: true });
  const expected = {};
  for (const name of Object.keys(texts)) {
    const folder = join(out, name.replace(/\//g, '_'));
    mkdirSync(folder, { recursive: true });
    execFileSync(cli, ['--quiet', '--mode', String(mode), '--encoding', 'auto', '--output', folder,
      join(inputs, name)]);
    expected[name] = readFileSync(join(folder, name.split('/').pop()));
  }
  return expected;
}

// Chromium's own connections (updates, sync) are kept off: this test is about the page's.
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  headless: true,
});
const requests = [];
const session = await browser.target().createCDPSession();
const downloads = join(work, 'downloads');
const downloadInto = async (dir) => {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
};
const waitForFile = async (path) => {
  for (let i = 0; i < 600; ++i) {
    try {
      if (statSync(path).isFile() && !readdirSync(join(path, '..')).some((f) => f.endsWith('.crdownload'))) {
        return readFileSync(path);
      }
    } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${path}`);
};
let page;
const shot = (name) => page.screenshot({ path: join(work, `${name}.png`), fullPage: true });
// A fresh tab, as a user opens the page from disk (Chromium limits how many downloads one tab
// may start by itself).
async function openPage() {
  if (page) await page.close();
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1400 });
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  await page.goto(`file://${pagePath}`);
  await page.waitForSelector('input[name=mode]');
}
// The files through the picker, the folder's through the folder picker.
async function addTheFiles() {
  const picker = await page.$('#picker');
  await picker.uploadFile(...Object.keys(texts).filter((n) => !n.startsWith('sub/')).map((n) => join(inputs, n)));
  const folderPicker = await page.$('#folder-picker');
  await folderPicker.uploadFile(join(inputs, 'sub'));
  await page.waitForFunction((n) => document.querySelectorAll('#results tbody tr').length === n, {},
    Object.keys(texts).length);
}

await openPage();
const modes = await page.$$eval('input[name=mode]', (radios) => radios.map((r) => r.value));
check(modes.join() === '1,2,3,4,5', `the page offers the modes ${modes}`);
await addTheFiles();
const names = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[0].textContent));
check(names.includes('sub/list.txt'), `the folder's files keep their paths: ${names}`);
await shot('files-added');

for (const mode of modes) {
  await openPage();
  await addTheFiles();
  await page.click(`input[name=mode][value="${mode}"]`);
  await page.select('#encoding', 'auto');
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'));
  const expected = cliOutputs(mode);
  const dir = join(downloads, `mode-${mode}`);
  // Each file's own download.
  const rows = await page.$$('#results tbody tr');
  for (const row of rows) {
    const name = await row.$eval('td', (td) => td.textContent);
    await downloadInto(join(dir, name.replace(/\//g, '_')));
    await row.$eval('a', (a) => a.click());
    const got = await waitForFile(join(dir, name.replace(/\//g, '_'), name.split('/').pop()));
    check(got.equals(expected[name]), `mode ${mode}, ${name}: the download is not kelvane-cli's bytes`);
  }
  // All of them in one zip, checked by unzip and unpacked.
  await downloadInto(join(dir, 'zip'));
  await page.click('#download-all');
  const zipPath = join(dir, 'zip', 'kelvane-outputs.zip');
  await waitForFile(zipPath);
  try {
    // Names in UTF-8, as the zip marks them.
    const env = { ...process.env, LC_ALL: 'C.UTF-8' };
    execFileSync('unzip', ['-tq', zipPath], { env });
    execFileSync('unzip', ['-q', zipPath, '-d', join(dir, 'unzipped')], { env });
    for (const name of Object.keys(texts)) {
      const got = readFileSync(join(dir, 'unzipped', name));
      check(got.equals(expected[name]), `mode ${mode}, ${name} in the zip is not kelvane-cli's bytes`);
    }
  } catch (error) {
    failures.push(`mode ${mode}: the zip: ${error.message}`);
  }
  if (mode === '4') await shot('unwrapped');
}
await openPage();

// Pasted text, whose line breaks the browser makes LF: the preview and the copied result.
await page.click('input[name=mode][value="3"]');
await page.type('#paste', 'one\ntwo\n\nthree');
await page.waitForFunction(() => document.querySelector('#after').textContent === 'one two  three');
check(await page.$eval('#before', (p) => p.textContent) === 'oneLF\ntwoLF\nLF\nthree',
  'the preview shows the pasted text with its breaks');
await page.click('#start');
await page.waitForFunction(() => !document.querySelector('#copy').hidden);
await shot('pasted');

// A folder dropped on the page, as the desktop's file manager drops it.
await page.$eval('#paste', (t) => {
  t.value = '';
  t.dispatchEvent(new Event('input'));
});
const drop = await page.$('#drop');
const box = await drop.boundingBox();
const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
const data = { items: [], files: [join(inputs, 'sub')], dragOperationsMask: 1 };
const client = await page.createCDPSession();
for (const type of ['dragEnter', 'dragOver', 'drop']) {
  await client.send('Input.dispatchDragEvent', { type, ...at, data });
}
await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 2);
const dropped = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[0].textContent).sort());
check(dropped.join() === 'sub/list.txt,sub/ünïcode name.txt', `the dropped folder gave ${dropped}`);
await shot('dropped');

// A large file through the picker, in mode 3.
if (large) {
  await page.click('#clear');
  await (await page.$('#picker')).uploadFile(large);
  await page.click('input[name=mode][value="3"]');
  const started = Date.now();
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'), { timeout: 300000 });
  const seconds = (Date.now() - started) / 1000;
  const dir = join(downloads, 'large');
  await downloadInto(dir);
  await page.$eval('#results tbody a', (a) => a.click());
  const name = large.split('/').pop();
  const got = await waitForFile(join(dir, name));
  const out = join(work, 'cli-large');
  mkdirSync(out, { recursive: true });
  execFileSync(cli, ['--quiet', '--mode', '3', '--output', out, large]);
  check(got.equals(readFileSync(join(out, name))), 'the large file is not kelvane-cli\'s bytes');
  console.log(`page: ${name} (${statSync(large).size} bytes) in mode 3 to its download ready in ${seconds.toFixed(2)} s`);
}

// What a screen reader is told: every control has a name, and the keyboard reaches them all.
const tree = await page.accessibility.snapshot({ interestingOnly: true });
const unnamed = [];
let controls = 0;
const walk = (node) => {
  if (['button', 'checkbox', 'radio', 'combobox', 'textbox', 'link', 'progressbar'].includes(node.role)) {
    ++controls;
    if (!node.name?.trim()) unnamed.push(node.role);
  }
  (node.children ?? []).forEach(walk);
};
walk(tree);
check(controls >= 15 && unnamed.length === 0,
  `${controls} controls, these without a name a screen reader reads: ${unnamed}`);
const reached = new Set();
for (let i = 0; i < 40; ++i) {
  await page.keyboard.press('Tab');
  reached.add(await page.evaluate(() => document.activeElement?.id || document.activeElement?.name || ''));
}
for (const id of ['picker', 'drop', 'paste', 'mode', 'encoding', 'join-with', 'start']) {
  check(reached.has(id), `the keyboard does not reach ${id}`);
}

// Narrow, and dark.
await page.setViewport({ width: 390, height: 900 });
await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
await shot('phone-dark');

const foreign = requests.filter((u) => !/^(file:\/\/|data:|blob:)/.test(u));
check(foreign.length === 0, `requests other than the page's own: ${foreign.join(', ')}`);
check(requests.some((u) => u.startsWith('file://')), 'the page itself was not requested');
await browser.close();

for (const f of failures) console.error(`FAILED: ${f}`);
console.log(`web page: ${failures.length} failed checks; screenshots in ${work}`);
process.exit(failures.length === 0 ? 0 : 1);
