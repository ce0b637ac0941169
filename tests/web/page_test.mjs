// The page in headless Chromium, opened from disk as a user would: files through the picker,
// a folder through the folder picker and through a drop, pasted text, every mode, each
// download and the zip of them all held to kelvane-cli's bytes for the same files, one
// large file, and no request but the page's own, data: and blob:. Screenshots are kept.
//   node tests/web/page_test.mjs PAGE CLI WORK [LARGE_FILE]
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, statfsSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const [pagePath, cli, work, large] = process.argv.slice(2).map((p) => resolve(p));
const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};

// The page from a web server of the test's own, as a site would host it: there the browser
// gives the page storage of its own, where outputs are kept.
const server = createServer((request, response) => {
  if (request.url !== '/kelvane.html') {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(readFileSync(pagePath));
});
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const hosted = `http://127.0.0.1:${server.address().port}/kelvane.html`;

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
  // Past 1 MiB, which a hosted page keeps in its storage (a smaller output as a Blob).
  'long.txt': 'A line of a long text that goes\r\non to the next one.\r\n\r\n'.repeat(24000),
};
for (const [name, text] of Object.entries(texts)) writeFileSync(join(inputs, name), text);

// What kelvane-cli writes for each file in a mode, with the page's line breaks (any kind,
// its default) or CR LF only.
function cliOutputs(mode, lineBreak = 'any') {
  const out = join(work, `cli-${mode}-${lineBreak}`);
  mkdirSync(out, { recursive: true });
  const expected = {};
  for (const name of Object.keys(texts)) {
    const folder = join(out, name.replace(/\//g, '_'));
    mkdirSync(folder, { recursive: true });
    execFileSync(cli, ['--quiet', '--mode', String(mode), '--encoding', 'auto', '--line-break', lineBreak,
      '--output', folder, join(inputs, name)]);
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
  // A wait's own timeout decides, not the protocol's three minutes.
  protocolTimeout: 0,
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
async function openPage(url = `file://${pagePath}`) {
  if (page) await page.close();
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 1400 });
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  // The folder picker's answer, which no one can click here: a folder of the page's storage,
  // written through the same interface as a folder on disk.
  await page.evaluateOnNewDocument(() => {
    window.showDirectoryPicker = async () =>
      (await navigator.storage.getDirectory()).getDirectoryHandle('picked', { create: true });
    // The clipboard as the page writes to it, or refuses it when the test says so.
    window.copied = [];
    Object.defineProperty(navigator.clipboard, 'writeText', {
      value: async (text) => {
        if (window.refuseClipboard) throw new DOMException('Write permission denied.', 'NotAllowedError');
        window.copied.push(text);
      },
    });
  });
  await page.goto(url);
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
const names = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[0].firstChild.textContent));
check(names.includes('sub/list.txt'), `the folder's files keep their paths: ${names}`);
await shot('files-added');

// Every file in a mode: each download and the zip of them all against kelvane-cli's bytes.
async function checkDownloads(mode, dir, lineBreak = 'any') {
  const expected = cliOutputs(mode, lineBreak);
  // Each file's own download.
  const rows = await page.$$('#results tbody tr');
  for (const row of rows) {
    const name = await row.$eval('td', (td) => td.firstChild.textContent);
    await downloadInto(join(dir, name.replace(/\//g, '_')));
    await row.$eval('a', (a) => a.click());
    const got = await waitForFile(join(dir, name.replace(/\//g, '_'), name.split('/').pop()));
    check(got.equals(expected[name]), `${dir}, ${name}: the download is not kelvane-cli's bytes`);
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
      check(got.equals(expected[name]), `${dir}, ${name} in the zip is not kelvane-cli's bytes`);
    }
  } catch (error) {
    failures.push(`${dir}: the zip: ${error.message}`);
  }
}
async function runAll(mode, lineBreak = 'any') {
  await page.click(`input[name=mode][value="${mode}"]`);
  await page.select('#line-break', lineBreak);
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'),
    { timeout: 300000 });
}

for (const mode of modes) {
  await openPage();
  await addTheFiles();
  await runAll(mode);
  await checkDownloads(mode, join(downloads, `mode-${mode}`));
  if (mode === '4') await shot('unwrapped');
}

// CR LF only, as Kelvane for Windows and kelvane-cli take breaks in modes 1 to 3: the LF file
// stays as it was, its row says why, and one click takes LF breaks too and runs again.
await openPage();
await addTheFiles();
await runAll('1', 'crlf');
await checkDownloads('1', join(downloads, 'mode-1-crlf'), 'crlf');
const rowOf = (name) => page.evaluateHandle((n) => [...document.querySelectorAll('#results tbody tr')]
  .find((r) => r.cells[0].firstChild.textContent === n), name);
const lfSaid = await (await rowOf('lf only.txt')).evaluate((r) => r.cells[4].textContent);
check(lfSaid.startsWith('unchanged') && lfSaid.includes('LF alone') && lfSaid.includes('Take LF breaks too'),
  `an LF file under "CR LF only" says: ${lfSaid}`);
await (await rowOf('lf only.txt')).evaluate((r) => r.cells[4].querySelector('button').click());
await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.') &&
  document.querySelector('#line-break').value === 'any');
check(await (await rowOf('lf only.txt')).evaluate((r) => r.cells[4].textContent) === 'written',
  'one click on "Take LF breaks too" did not rewrite the LF file');
const noDouble = await (await rowOf('no double break.txt')).evaluate((r) => r.cells[4].textContent);
check(noDouble.includes('no blank line'), `a text without a blank line says: ${noDouble}`);

// Start Removing without scrolling on a desktop's screen, with the mode of the most options.
await page.click('input[name=mode][value="4"]');
await page.setViewport({ width: 1280, height: 720 });
await page.evaluate(() => window.scrollTo(0, 0));
const startAt = await page.$eval('#start', (b) => b.getBoundingClientRect().bottom);
check(startAt <= 720, `Start Removing is ${Math.round(startAt)} px down, past a 720 px screen`);
// No name given to an element that cannot take one (a screen reader does not read it).
const misnamed = await page.$$eval('[aria-label]', (all) => all.filter((e) =>
  !e.getAttribute('role') && !['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'A', 'PROGRESS'].includes(e.tagName))
  .map((e) => e.id || e.tagName));
check(misnamed.length === 0, `aria-label on elements without a role: ${misnamed}`);

// A hosted page keeps its outputs in its own storage, and removes those of closed visits.
// A fresh tab per mode, as above (Chromium limits how many downloads one tab starts).
await openPage(hosted);
await page.evaluate(async () => {
  const root = await navigator.storage.getDirectory();
  await root.getDirectoryHandle('kelvane-closed-visit', { create: true });
});
for (const mode of ['1', '4']) {
  await openPage(hosted);
  if (mode === '1') {
    await page.waitForFunction(async () => {
      const root = await navigator.storage.getDirectory();
      return !(await root.getDirectoryHandle('kelvane-closed-visit').then(() => true, () => false));
    }, { timeout: 10000 }).catch(() => failures.push('a closed visit\'s outputs were not removed'));
  }
  await addTheFiles();
  await runAll(mode);
  check(await page.$eval('#results tbody a', (a) => a.href.startsWith('blob:')), 'no download link');
  await checkDownloads(mode, join(downloads, `hosted-${mode}`));
}
// The outputs the page's storage holds, in every visit's folder.
const kept = async () => page.evaluate(async () => {
  const root = await navigator.storage.getDirectory();
  let n = 0;
  for await (const [name, folder] of root.entries()) {
    if (!name.startsWith('kelvane-')) continue;
    for await (const _ of folder.keys()) ++n;
  }
  return n;
});
check(await kept() > 0, 'the hosted page kept no output in its storage');
await page.click('#clear');
let left = await kept();
for (let i = 0; i < 100 && left > 0; ++i) {
  await new Promise((r) => setTimeout(r, 100));
  left = await kept();
}
check(left === 0, `clearing the list left ${left} outputs in storage`);

// Saved into a folder: every output under its path, a file there before replaced.
const readSaved = (path) => page.evaluate(async (path) => {
  let folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
  const parts = path.split('/');
  for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
  const file = await (await folder.getFileHandle(parts[parts.length - 1])).getFile();
  return [...new Uint8Array(await file.arrayBuffer())];
}, path).then((bytes) => Buffer.from(bytes), () => null);
await openPage(hosted);
await page.evaluate(async () => {
  const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked', { create: true });
  const writable = await (await folder.getFileHandle('lf only.txt', { create: true })).createWritable();
  await writable.write('what was there before');
  await writable.close();
});
await addTheFiles();
await page.click('#save-folder');
await page.waitForFunction(() => document.querySelector('#folder-status').textContent.includes('"picked"'));
await shot('saving-into-a-folder');
for (const mode of ['3', '5']) {
  await runAll(mode);
  const expected = cliOutputs(mode);
  for (const name of Object.keys(texts)) {
    const got = await readSaved(name);
    check(got?.equals(expected[name]), `saved in a folder, mode ${mode}, ${name}: not kelvane-cli's bytes`);
  }
  check((await page.$eval('#results tbody tr td:nth-child(5)', (td) => td.textContent)).endsWith('saved'),
    'the row does not say the output is saved');
}
// A folder standing where an output goes: the row says so in words, not the browser's.
await page.evaluate(async () => {
  const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
  await folder.removeEntry('empty.txt').catch(() => {});
  await folder.getDirectoryHandle('empty.txt', { create: true });
});
await runAll('3');
const blocked = await (await rowOf('empty.txt')).evaluate((r) => r.cells[4].textContent);
check(blocked === 'failed: it could not be saved in the folder: a folder of that name stands where the output goes',
  `an output blocked by a folder: ${blocked}`);
await page.click('#no-folder');
await openPage();

// Pasted text, whose line breaks the browser makes LF: its result as it is typed, and Copy
// copies exactly that result, never one of text or choices changed since.
const resultOf = async () => {
  await page.waitForFunction(() => !document.querySelector('#copy').disabled, { timeout: 120000 });
  return page.$eval('#result', (r) => r.value);
};
const copyResult = async () => {
  await page.click('#copy');
  return page.evaluate(() => window.copied[window.copied.length - 1]);
};
await page.click('input[name=mode][value="3"]');
await page.type('#paste', 'one\ntwo\n\nthree');
check(await resultOf() === 'one two  three', 'the pasted text\'s result');
check(await copyResult() === 'one two  three', 'the copied result');
// (Read in the click's own task: the new result may be ready a moment later.)
check(await page.evaluate(() => {
  document.querySelector('input[name=mode][value="2"]').click();
  return document.querySelector('#copy').disabled;
}), 'Copy offers the last mode\'s result while the new one is made');
check(await resultOf() === 'onetwothree', 'the result after the mode changed');
check(await copyResult() === 'onetwothree', 'the copied result after the mode changed');
await page.$eval('#paste', (t) => t.setSelectionRange(t.value.length, t.value.length));
await page.type('#paste', ' four');
await page.waitForFunction(() => document.querySelector('#result').value.endsWith('four'));
check(await copyResult() === 'onetwothree four', 'the copied result after the text was edited');
// The clipboard refused: the user's text stays, and the result is selected for Ctrl+C.
await page.evaluate(() => (window.refuseClipboard = true));
await page.click('#copy');
const refused = await page.evaluate(() => {
  const r = document.querySelector('#result');
  return { paste: document.querySelector('#paste').value, start: r.selectionStart, end: r.selectionEnd,
    length: r.value.length, said: document.querySelector('#result-status').textContent };
});
check(refused.paste === 'one\ntwo\n\nthree four' && refused.start === 0 && refused.end === refused.length &&
  refused.said.includes('Ctrl+C'), `the clipboard refused: ${JSON.stringify(refused)}`);
await page.evaluate(() => (window.refuseClipboard = false));
await shot('pasted');

// A big paste: its result is the whole text's, kelvane-cli's bytes, and typing after it
// still gives the result of the text in the box. (Its times are printed, not held to a
// figure: bench/web_compare.sh measures them.)
{
  const lines = [];
  for (let i = 0; lines.join('').length < 5 << 20; ++i) {
    lines.push(`line ${i} of a long pasted text, wrapped as mail is\n${i % 7 === 6 ? '\n' : ''}`);
  }
  const big = lines.join('');
  await page.click('input[name=mode][value="4"]');
  const began = Date.now();
  await page.$eval('#paste', (t, text) => {
    t.value = text;
    t.dispatchEvent(new Event('input'));
  }, big);
  const shown = await resultOf();
  const first = (Date.now() - began) / 1000;
  const got = await copyResult();
  const expected = execFileSync(cli, ['--quiet', '--mode', 'unwrap', '-'], { input: big, maxBuffer: 64 << 20 }).toString();
  check(got === expected, `a 5 MB paste copied: ${got.length} characters, kelvane-cli gives ${expected.length}`);
  check(shown.length < got.length && got.startsWith(shown), 'a 5 MB paste\'s result box shows its start');
  const typed = Date.now();
  await page.$eval('#paste', (t) => t.setSelectionRange(t.value.length, t.value.length));
  await page.type('#paste', 'end');
  const typedResult = await resultOf().then(copyResult);
  check(typedResult.endsWith('end'), `typed after a 5 MB paste, the copied result ends ${JSON.stringify(typedResult.slice(-20))}`);
  console.log(`page: a ${(big.length / 2 ** 20).toFixed(1)} MiB paste to its result in ${first.toFixed(2)} s, ` +
    `three keys typed after it to theirs in ${((Date.now() - typed) / 1000).toFixed(2)} s`);
  await page.$eval('#paste', (t) => {
    t.value = '';
    t.dispatchEvent(new Event('input'));
  });
}

// A file's preview: copying the After pane copies the text, not the signs drawn for its
// breaks.
await page.click('input[name=mode][value="4"]');
await (await page.$('#picker')).uploadFile(join(inputs, 'pasted from a PDF.txt'));
await page.waitForFunction(() => document.querySelectorAll('#after .mark').length > 0);
const copiedPane = await page.evaluate(() => {
  let got = null;
  document.addEventListener('copy', (e) => (got = e.clipboardData.getData('text/plain')), { once: true });
  const pane = document.querySelector('#after');
  document.getSelection().selectAllChildren(pane);
  document.execCommand('copy');
  return got;
});
check(copiedPane === cliOutputs(4)['pasted from a PDF.txt'].toString(),
  `copied from the After pane: ${JSON.stringify(copiedPane)}`);
await page.click('#clear');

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
// A dropped folder holding links, which the browser leaves out without a word: the page
// says how many files it added, and that links are left out.
{
  const partly = join(work, 'partly');
  mkdirSync(partly, { recursive: true });
  writeFileSync(join(partly, 'good.txt'), 'good\r\n\r\nfile');
  symlinkSync(join(partly, 'good.txt'), join(partly, 'link.txt'));
  symlinkSync(join(work, 'nowhere.txt'), join(partly, 'broken.txt'));
  await page.click('#clear');
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await client.send('Input.dispatchDragEvent', { type, ...at, data: { ...data, files: [partly] } });
  }
  await page.waitForFunction(() => document.querySelector('#status').textContent.includes('dropped folder'));
  const listed = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[0].textContent));
  const told = await page.$eval('#status', (p) => p.textContent);
  check(listed.join() === 'partly/good.txt' && told.startsWith('1 file added') && told.includes('symbolic links'),
    `a dropped folder with links: listed ${listed}, said "${told}"`);
}

// Outputs by name: a name with backslashes and dots is a path inside the zip's folder, and
// two files of one name (letter case aside) from two folders get two names, shown in their
// rows.
const named = join(work, 'named');
mkdirSync(join(named, 'one'), { recursive: true });
mkdirSync(join(named, 'two'), { recursive: true });
writeFileSync(join(named, 'one', 'a.txt'), 'first\r\n\r\nfile');
writeFileSync(join(named, 'two', 'A.txt'), 'second\r\n\r\nfile');
writeFileSync(join(named, '..\\..\\escaped.txt'), 'planted\r\n\r\nname');
await openPage();
for (const file of [join(named, 'one', 'a.txt'), join(named, 'two', 'A.txt'), join(named, '..\\..\\escaped.txt')]) {
  const count = await page.$$eval('#results tbody tr', (rows) => rows.length);
  await (await page.$('#picker')).uploadFile(file);
  await page.waitForFunction((n) => document.querySelectorAll('#results tbody tr').length === n, {}, count + 1);
}
const shown = await page.$$eval('#results tbody tr .renamed', (notes) => notes.map((n) => n.textContent));
check(shown.join('|') === 'its output: A (2).txt|its output: escaped.txt', `renamed outputs shown as ${shown}`);
await runAll('3');
await downloadInto(join(downloads, 'named'));
await page.click('#download-all');
const namedZip = await waitForFile(join(downloads, 'named', 'kelvane-outputs.zip'));
writeFileSync(join(work, 'named.zip'), namedZip);
const zipNames = execFileSync('unzip', ['-Z1', join(work, 'named.zip')], { env: { ...process.env, LC_ALL: 'C.UTF-8' } })
  .toString().trim().split('\n');
check(zipNames.join('|') === 'a.txt|A (2).txt|escaped.txt', `the zip's names are ${zipNames}`);

// A file moved away after it was added, and a binary one (an image's bytes): each row says
// what became of it, in words.
{
  const odd = join(work, 'odd');
  mkdirSync(odd, { recursive: true });
  writeFileSync(join(odd, 'vanishing.txt'), 'soon\r\n\r\ngone');
  writeFileSync(join(odd, 'image.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d,
    0x49, 0x48, 0x44, 0x52, 0x0d, 0x0a, 0x0d, 0x0a, 0, 1]));
  await openPage();
  await (await page.$('#picker')).uploadFile(join(odd, 'vanishing.txt'), join(odd, 'image.png'));
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 2);
  rmSync(join(odd, 'vanishing.txt'));
  await runAll('3');
  const said = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[4].textContent));
  check(said[0].startsWith('failed') && said[0].includes('moved, changed or deleted'), `a vanished file: ${said[0]}`);
  check(said[1].startsWith('skipped') && said[1].includes('NUL'), `a PNG: ${said[1]}`);
  await page.click('#include-binary');
  await page.click('#start');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'));
  check(await page.$eval('#results tbody tr:nth-child(2) td:nth-child(5)', (td) => td.textContent) === 'written',
    'a PNG with "Rewrite files that hold NUL bytes" ticked');
  // UTF-16 without choosing anything: the preview reads it as UTF-16, as the run does.
  await page.click('#clear');
  await (await page.$('#picker')).uploadFile(join(inputs, 'utf-16.txt'));
  await page.waitForFunction(() => document.querySelector('#before').textContent.startsWith('one'));
  const utf16After = cliOutputs(3)['utf-16.txt'].toString('utf16le').replace(/^\ufeff/, '').replace(/[\r\n\t]/g, '');
  const shownAfter = await page.$eval('#after', (p) => p.textContent);
  check(shownAfter === utf16After, `UTF-16's preview: ${JSON.stringify(shownAfter)}, not ${JSON.stringify(utf16After)}`);
}

// A thousand small files through the picker, then through a drop of their folder: every one
// is rewritten, none waits for ever.
const many = join(work, 'many');
mkdirSync(many, { recursive: true });
for (let i = 0; i < 1000; ++i) writeFileSync(join(many, `f${i}.txt`), `file ${i}\r\n\r\nits line`);
async function runMany(add, how) {
  await openPage();
  await add();
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 1000,
    { timeout: 120000 });
  await runAll('3');
  const written = await page.$$eval('#results tbody tr', (rows) =>
    rows.filter((r) => r.cells[4].textContent === 'written').length);
  check(written === 1000, `a thousand files ${how}: ${written} written`);
}
await runMany(async () => {
  await (await page.$('#picker')).uploadFile(...readdirSync(many).map((n) => join(many, n)));
}, 'through the picker');
// Stopped: the file being rewritten ends, no other starts, and the page says so.
await page.click('#start');
await page.waitForFunction(() => document.querySelector('#progress').value > 0.05);
await page.click('#stop');
await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Stopped.'), { timeout: 60000 });
const afterStop = await page.$$eval('#results tbody tr', (rows) => rows.map((r) => r.cells[4].textContent));
const notRun = afterStop.filter((t) => t.startsWith('not run') || t.startsWith('stopped')).length;
check(notRun > 0 && afterStop.every((t) => t === 'written' || t.startsWith('not run') || t.startsWith('stopped')),
  `stopped: ${notRun} not run, the rest say ${[...new Set(afterStop)].slice(0, 5)}`);
check(await page.evaluate(() => document.activeElement?.id) === 'start', 'the focus after a stopped run');
// Download all gives a sign of life, and is not pressed twice.
await page.click('#download-all');
check(await page.$eval('#download-all', (b) => b.disabled), 'Download all stays enabled while its zip is made');
await page.waitForFunction(() => document.querySelector('#status').textContent.includes('kelvane-outputs.zip'));
// Cleared during a run: the run stops, and nothing of it is left beside an empty list.
await page.click('#start');
await page.waitForFunction(() => document.querySelector('#progress').value > 0.05);
await page.click('#clear');
await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 0 &&
  !document.querySelector('#start').disabled);
await new Promise((r) => setTimeout(r, 300));
const cleared = await page.evaluate(() => [document.querySelector('#status').textContent,
  document.querySelector('#progress').value]);
check(cleared[0] === '' && cleared[1] === 0, `cleared during a run, the page says "${cleared[0]}", progress ${cleared[1]}`);
await runMany(async () => {
  const target = await page.$('#drop');
  const area = await target.boundingBox();
  const point = { x: area.x + area.width / 2, y: area.y + area.height / 2 };
  const session = await page.createCDPSession();
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent',
      { type, ...point, data: { items: [], files: [many], dragOperationsMask: 1 } });
  }
}, 'through a drop');

// One file through the picker in mode 3: the seconds from Start Removing to "Done.".
// The picker's change reaches the page after uploadFile returns: Start is pressed once the
// file is in the list, or the page would say to add files first and never "Done.".
async function timedRun(file) {
  const name = file.split('/').pop();
  await (await page.$('#picker')).uploadFile(file);
  await page.waitForFunction((n) => [...document.querySelectorAll('#results tbody tr')]
    .some((row) => row.cells[0].textContent === n), { timeout: 60000, polling: 100 }, name);
  await page.click('input[name=mode][value="3"]');
  const started = Date.now();
  await page.click('#start');
  try {
    await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Done.'),
      { timeout: 600000, polling: 100 });
  } catch (error) {
    const said = await page.evaluate(() => [document.querySelector('#status').textContent,
      document.querySelector('#progress').value,
      [...document.querySelectorAll('#results tbody tr')].map((r) => r.textContent).join(' | ')]);
    throw new Error(`${name} did not finish (${error.message}); the page says "${said[0]}", ` +
      `progress ${said[1]}, rows: ${said[2]}`);
  }
  return (Date.now() - started) / 1000;
}

// A large file through the picker, in mode 3.
if (large) {
  await page.click('#clear');
  const seconds = await timedRun(large);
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

// 1 GiB saved into a folder: straight to disk, where the browser's storage for downloads
// would not keep it. The input is the large file sixteen times over. The saved file's CRC-32,
// taken in the page, is held to that of kelvane-cli's output, taken as it streams: two
// gibibytes written, not four, on a disk that may be small.
const crcTable = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
// The CRC-32 of bytes after the earlier ones whose CRC-32 is crc.
const crc32 = (bytes, crc = 0) => {
  crc = ~crc;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return ~crc >>> 0;
};
const hugeSize = 16 * (large ? statSync(large).size : 0);
const disk = statfsSync(work);
const free = disk.bavail * disk.bsize;
if (large && free < 2.5 * hugeSize) {
  console.log(`page: 1 GiB saved into a folder: skipped, ${(free / 2 ** 30).toFixed(1)} GiB free where ${(2.5 * hugeSize / 2 ** 30).toFixed(1)} are needed`);
} else if (large) {
  const huge = join(work, 'page-test-1-gib.txt');
  const block = readFileSync(large);
  writeFileSync(huge, block);
  for (let i = 1; i < 16; ++i) writeFileSync(huge, block, { flag: 'a' });
  await openPage(hosted);
  await page.click('#save-folder');
  await page.waitForFunction(() => document.querySelector('#folder-status').textContent.includes('"picked"'));
  const seconds = await timedRun(huge);
  const status = await page.$eval('#results tbody td:nth-child(5)', (td) => td.textContent);
  check(status === 'written, saved', `1 GiB saved into a folder: ${status}`);
  const name = 'page-test-1-gib.txt';
  // The same CRC in the page, written out again: the page's security policy runs no code
  // made from text.
  const saved = await page.evaluate(async (n, table) => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('picked');
    const file = await (await folder.getFileHandle(n)).getFile();
    let crc = -1;
    for (let at = 0; at < file.size; at += 16 << 20) {
      const bytes = new Uint8Array(await file.slice(at, at + (16 << 20)).arrayBuffer());
      for (let i = 0; i < bytes.length; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    }
    await folder.removeEntry(n);
    return { size: file.size, crc: ~crc >>> 0 };
  }, name, [...crcTable]);
  rmSync(huge, { force: true });
  const expected = await new Promise((done, failed) => {
    const child = spawn(cli, ['--quiet', '--mode', '3', '-'], { stdio: ['pipe', 'pipe', 'inherit'] });
    let crc = 0;
    let size = 0;
    child.stdout.on('data', (chunk) => {
      crc = crc32(chunk, crc);
      size += chunk.length;
    });
    child.on('error', failed);
    child.on('close', (code) => (code === 0 ? done({ size, crc }) : failed(new Error(`kelvane-cli exited ${code}`))));
    (async () => {
      for (let i = 0; i < 16; ++i) {
        if (!child.stdin.write(block)) await new Promise((r) => child.stdin.once('drain', r));
      }
      child.stdin.end();
    })();
  });
  check(saved.size === expected.size && saved.crc === expected.crc,
    `1 GiB saved into a folder is not kelvane-cli's bytes: ${JSON.stringify(saved)} against ${JSON.stringify(expected)}`);
  console.log(`page: 1 GiB in mode 3 saved into a folder in ${seconds.toFixed(2)} s`);
  await page.click('#clear');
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
for (const id of ['picker', 'drop', 'paste', 'mode', 'line-break', 'encoding', 'start']) {
  check(reached.has(id), `the keyboard does not reach ${id}`);
}

// The layout as docs/ shows it: text pasted and its result, files unwrapped, on a desktop's
// screen and a phone's, light and dark.
await openPage();
await addTheFiles();
await page.click('input[name=mode][value="4"]');
await page.type('#paste', 'Text copied from a PDF, its lines\ncut where the page ended them.\n\nA second paragraph.');
await resultOf();
await runAll('4');
for (const scheme of ['light', 'dark']) {
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(work, `desktop-${scheme}.png`) });
  await page.setViewport({ width: 390, height: 844 });
  await shot(`phone-${scheme}`);
}

const foreign = requests.filter((u) => !/^(file:\/\/|data:|blob:)/.test(u) && u !== hosted);
check(foreign.length === 0, `requests other than the page's own: ${foreign.join(', ')}`);
check(requests.some((u) => u.startsWith('file://')), 'the page itself was not requested');
await browser.close();
server.close();

for (const f of failures) console.error(`FAILED: ${f}`);
console.log(`web page: ${failures.length} failed checks; screenshots in ${work}`);
process.exit(failures.length === 0 ? 0 : 1);
