// The page: pasted text and its result as it is typed, the list of files, the choices, a
// file's preview, and the run, each text rewritten by the worker (the engine).
'use strict';

const $ = (id) => document.getElementById(id);
const kPreviewBytes = 64 << 10;
const kShownResult = 100000; // characters of a pasted text's result shown in its box
const kLanes = 4; // files in the worker at once, while together they are small:
const kLaneBytes = 4 << 20;
const entries = []; // { blob, name, outName, row, result }
let previewed = null; // the entry the preview shows
let saveFolder = null; // a folder the user chose to save the outputs in, or null
let run = null; // the run in progress: { stop(), done (a promise) }

// The worker, made from the script the page holds: nothing is fetched.
const worker = new Worker(URL.createObjectURL(
  new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
const jobs = new Map();
let nextJob = 1;
// A job for the worker: its id (to stop it by) and its promise, which rejects with an Error
// whose `kind` is 'failed', 'skipped' or 'stopped'.
function startJob(message, onProgress = () => {}) {
  const id = nextJob++;
  const promise = new Promise((resolve, reject) => {
    jobs.set(id, { resolve, reject, onProgress });
    worker.postMessage({ id, ...message });
  });
  return { id, promise };
}
const runJob = (message, onProgress) => startJob(message, onProgress).promise;
const stopJobs = (...ids) => worker.postMessage({ kind: 'stop', ids });
// Outputs kept in the page's storage go when nothing offers them any more.
function forgetResults(list) {
  const names = list.map((e) => e.result?.stored).filter(Boolean);
  if (names.length) worker.postMessage({ kind: 'forget', names });
}
worker.onmessage = (event) => {
  const m = event.data;
  if (m.kind === 'modes') return showModes(m.modes);
  const job = jobs.get(m.id);
  if (!job) return;
  if (m.kind === 'progress') return job.onProgress(m.fraction);
  jobs.delete(m.id);
  if (m.kind === 'failed' || m.kind === 'skipped' || m.kind === 'stopped') {
    job.reject(Object.assign(new Error(m.reason), { kind: m.kind }));
  } else {
    job.resolve(m);
  }
};
worker.onerror = (event) => {
  $('status').textContent = `The engine could not start: ${event.message}`;
};

const chosenMode = () => document.querySelector('input[name=mode]:checked');

function showModes(modes) {
  const box = $('modes');
  modes.forEach((mode, i) => {
    const label = document.createElement('label');
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'mode';
    radio.value = String(mode.value);
    radio.checked = i === 0;
    radio.dataset.word = mode.word;
    if (mode.crlf) radio.dataset.loop = '1';
    radio.addEventListener('change', choicesChanged);
    label.append(radio, ` ${mode.caption}`);
    box.append(label);
  });
  choicesChanged();
}

// Only the options the chosen mode has.
function showOptionsForMode() {
  const word = chosenMode()?.dataset.word ?? '';
  for (const option of document.querySelectorAll('[data-modes]')) {
    option.hidden = !option.dataset.modes.split(' ').includes(word);
  }
  const custom = $('join-choice').value === 'custom';
  $('join-with').hidden = !custom;
  $('join-help').hidden = !custom;
}

// The joining text's escapes: \t \n \r \\ and \xHH.
function unescapeJoin(text) {
  const bytes = [];
  const enc = new TextEncoder();
  for (let i = 0; i < text.length; ++i) {
    if (text[i] !== '\\') {
      const cp = text.codePointAt(i);
      const ch = String.fromCodePoint(cp);
      bytes.push(...enc.encode(ch));
      i += ch.length - 1;
      continue;
    }
    const next = text[++i];
    const simple = { t: 9, n: 10, r: 13, '\\': 92 }[next];
    if (simple !== undefined) {
      bytes.push(simple);
    } else if (next === 'x' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
      bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      throw new Error(`The text between two lines has "\\${next ?? ''}", which stands for nothing: type \\t for a tab, \\n for a line break, \\\\ for a backslash`);
    }
  }
  return new Uint8Array(bytes);
}

// The choices, as the worker takes them; `loop`: the mode is one of the removal loop's.
// Throws where "other text" between lines has an escape that stands for nothing.
function options() {
  const chosen = chosenMode();
  const joinChoice = $('join-choice').value;
  return {
    mode: Number(chosen?.value ?? 1),
    loop: chosen?.dataset.loop === '1',
    anyBreaks: $('line-break').value === 'any',
    encodingAuto: $('encoding').checked,
    includeBinary: $('include-binary').checked,
    structure: $('structure').checked,
    keepShortLines: $('keep-short').checked,
    hyphens: Number($('hyphens').value),
    kind: Number($('kind').value),
    joinWith: unescapeJoin(joinChoice === 'custom' ? $('join-with').value : joinChoice),
  };
}

// The choices, or null where they cannot be taken, said in target.
function chosenOr(target) {
  try {
    return options();
  } catch (error) {
    target.textContent = error.message;
    return null;
  }
}

// Why a text came out as it went in (the worker's keys), in words.
const kWhy = {
  empty: 'the file is empty',
  'nothing-to-join': 'no two lines in it are to be joined',
  'lf-only': 'its line breaks are LF alone, and "CR LF only" is chosen',
  'no-double': 'it holds no blank line (a double line break), which modes 1 to 3 need before they change a text',
};
// The remedy for LF breaks, in one click: take them, and run again.
function lfRemedy(again = () => {}) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'link';
  button.textContent = 'Take LF breaks too';
  button.addEventListener('click', () => {
    $('line-break').value = 'any';
    choicesChanged();
    again();
  });
  return button;
}

// ---- Pasted text: its result as it is typed, always the result of the text in the box.
let pasteSerial = 0;
let pasteJob = null;
let pasteTimer = 0;
let pastedResult = null; // { serial, text } of the text in the box now, or null
function pasteChanged() {
  const serial = ++pasteSerial;
  pastedResult = null;
  $('copy').disabled = true;
  clearTimeout(pasteTimer);
  if (pasteJob) stopJobs(pasteJob.id);
  pasteJob = null;
  const text = $('paste').value;
  if (!text) {
    $('result').value = '';
    $('result').removeAttribute('aria-busy');
    $('result-status').textContent = 'Paste text and its result shows here as you type.';
    return;
  }
  $('result').setAttribute('aria-busy', 'true');
  // A long text waits until typing pauses; a short one hardly at all.
  pasteTimer = setTimeout(() => rewritePasted(serial, text), text.length > (256 << 10) ? 400 : 40);
}
async function rewritePasted(serial, text) {
  const chosen = chosenOr($('result-status'));
  if (!chosen) return;
  if (text.length > (1 << 20)) $('result-status').textContent = 'Working on a long text…';
  // (Without the binary rule: typed text holds no file's bytes.)
  const bytes = new TextEncoder().encode(text);
  pasteJob = startJob({ kind: 'rewrite', bytes, options: { ...chosen, includeBinary: true } });
  try {
    const r = await pasteJob.promise;
    const out = new TextDecoder().decode(r.output);
    if (serial !== pasteSerial) return;
    // A long result's start only: a browser lays out megabytes in a box for seconds. Copy
    // takes the whole of it.
    const shown = out.length > kShownResult;
    $('result').value = shown ? out.slice(0, kShownResult) : out;
    $('result').removeAttribute('aria-busy');
    pastedResult = { serial, text: out };
    $('copy').disabled = false;
    const why = r.why; // (never "empty": no empty text is sent)
    $('result-status').textContent = why
      ? `The result is the text as it was: ${kWhy[why]}.`
      : `${formatCount(r.breaks)} line break${r.breaks === 1 ? '' : 's'} changed.`;
    if (shown) {
      $('result-status').append(` The result is ${formatCount(out.length)} characters long; the box shows its first ${formatCount(kShownResult)}, and Copy copies all of it.`);
    }
    if (why === 'lf-only') $('result-status').append(' ', lfRemedy());
  } catch (error) {
    if (serial === pasteSerial && error.kind !== 'stopped') {
      $('result').removeAttribute('aria-busy');
      $('result-status').textContent = `The text could not be rewritten: ${error.message}`;
    }
  }
}
$('paste').addEventListener('input', pasteChanged);
$('copy').addEventListener('click', async () => {
  const result = pastedResult;
  if (!result || result.serial !== pasteSerial) return;
  try {
    await navigator.clipboard.writeText(result.text);
    $('result-status').textContent = 'Copied: the result is on the clipboard.';
  } catch {
    // The user's own text stays as it is: the result is selected where it is shown, whole.
    if ($('result').value.length !== result.text.length) $('result').value = result.text;
    $('result').focus();
    $('result').select();
    $('result-status').textContent = 'The browser did not let the page use the clipboard: the result is selected in its box; press Ctrl+C (⌘C on a Mac) to copy it.';
  }
});

// ---- A file's preview: its first 64 KiB before and after, breaks and tabs shown.
const kSigns = { '\r': 'CR', '\n': 'LF', '\t': 'TAB' };
// Text with its line breaks and tabs shown: each one a sign (drawn, not text) that stands for
// its character, and a line's end where the text has one.
function showBreaks(target, text) {
  const parts = [];
  let plain = '';
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c !== '\r' && c !== '\n' && c !== '\t') {
      plain += c;
      continue;
    }
    if (plain) parts.push(plain);
    plain = '';
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.dataset.sign = kSigns[c];
    mark.dataset.char = c;
    parts.push(mark);
    if (c === '\n' || (c === '\r' && text[i + 1] !== '\n')) parts.push(document.createElement('br'));
  }
  if (plain) parts.push(plain);
  target.replaceChildren(...parts);
}
// Copying from a pane copies the text's own characters, not the signs.
function copyCharacters(event) {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  let text = '';
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) text += node.data;
    else if (node.dataset?.char !== undefined) text += node.dataset.char;
    else node.childNodes.forEach(walk);
  };
  for (let i = 0; i < selection.rangeCount; ++i) walk(selection.getRangeAt(i).cloneContents());
  event.clipboardData.setData('text/plain', text);
  event.preventDefault();
}
$('before').addEventListener('copy', copyCharacters);
$('after').addEventListener('copy', copyCharacters);

// Bytes decoded as the run reads them: UTF-16 where the engine reads the text so.
const decode = (bytes, utf16) =>
  new TextDecoder(utf16 === 1 ? 'utf-16le' : utf16 === 2 ? 'utf-16be' : 'utf-8').decode(bytes);

let previewSerial = 0;
async function updatePreview() {
  const serial = ++previewSerial;
  const entry = previewed;
  $('preview-why').hidden = true;
  if (!entry) {
    $('preview-what').textContent = 'Add a file to see it before and after, its line breaks shown as CR and LF; choose a file\'s name in the list to preview it.';
    $('before').replaceChildren();
    $('after').replaceChildren();
    return;
  }
  const blob = entry.blob.slice(0, kPreviewBytes);
  const what = `${entry.name}${entry.blob.size > kPreviewBytes ? ' (its first 64 KiB)' : ''}`;
  try {
    const chosen = options();
    const r = await runJob({ kind: 'rewrite', blob, options: chosen });
    if (serial !== previewSerial) return;
    $('preview-what').textContent = `${what}, its line breaks shown as CR and LF.`;
    showBreaks($('before'), decode(new Uint8Array(await blob.arrayBuffer()), r.utf16));
    showBreaks($('after'), decode(new Uint8Array(await r.output.arrayBuffer()), r.utf16));
    if (r.why) {
      $('preview-why').replaceChildren(`It stays as it is: ${kWhy[r.why]}.`);
      if (r.why === 'lf-only') $('preview-why').append(' ', lfRemedy());
      $('preview-why').hidden = false;
    }
  } catch (error) {
    if (serial !== previewSerial) return;
    $('preview-what').textContent = `${what}: ${error.kind === 'skipped' ? 'left out: ' : ''}${error.message}.`;
    $('before').replaceChildren();
    $('after').replaceChildren();
  }
}

function choicesChanged() {
  showOptionsForMode();
  pasteChanged();
  updatePreview();
}
for (const id of ['line-break', 'encoding', 'include-binary', 'structure', 'keep-short', 'hyphens', 'kind', 'join-choice', 'join-with']) {
  $(id).addEventListener('change', choicesChanged);
}
$('join-with').addEventListener('input', choicesChanged);

const counting = new Intl.NumberFormat('en');
const formatCount = (n) => counting.format(n);

// ---- The list of files.

// An output's name: a relative path that stays inside the folder it is saved or unzipped
// into (its parts split at / and at \, which some unzippers take for a separator; no part
// empty, . or .., none with a control character), and distinct from every other output's,
// letter case aside (a zip may be opened on a file system that ignores it): a number before
// the extension, "a (2).txt".
function outputName(name) {
  let parts = name
    .split(/[\\/]/)
    .map((part) => part.replace(/[\u0000-\u001f\u007f]/g, '_'))
    .filter((part) => part && part !== '.' && part !== '..');
  if (parts.length === 0) parts = ['file'];
  const taken = new Set(entries.map((e) => e.outName.toLowerCase()));
  let candidate = parts.join('/');
  if (taken.has(candidate.toLowerCase())) {
    const last = parts.pop();
    const dot = last.lastIndexOf('.');
    const [stem, extension] = dot > 0 ? [last.slice(0, dot), last.slice(dot)] : [last, ''];
    for (let n = 2; taken.has(candidate.toLowerCase()); ++n) {
      candidate = [...parts, `${stem} (${n})${extension}`].join('/');
    }
  }
  return candidate;
}

function showCount() {
  $('count').textContent = entries.length
    ? `${formatCount(entries.length)} file${entries.length === 1 ? '' : 's'} in the list.`
    : 'No files added.';
}

function removeEntry(entry) {
  const at = entries.indexOf(entry);
  if (at < 0 || run) return;
  forgetResults([entry]);
  entries.splice(at, 1);
  entry.row.remove();
  showCount();
  $('download-all').disabled = !entries.some((e) => e.result);
  if (previewed === entry) {
    previewed = entries[Math.min(at, entries.length - 1)] ?? null;
    updatePreview();
  }
}

function addEntry(blob, name) {
  const row = document.createElement('tr');
  for (let i = 0; i < 7; ++i) row.append(document.createElement('td'));
  const outName = outputName(name);
  const entry = { blob, name, outName, row, result: null };
  // The name, which shows the file in the preview.
  const show = document.createElement('button');
  show.type = 'button';
  show.className = 'link';
  show.textContent = name;
  show.setAttribute('aria-label', `Preview ${name}`);
  show.addEventListener('click', () => {
    previewed = entry;
    updatePreview();
    $('preview-section').scrollIntoView({ block: 'nearest' });
  });
  row.cells[0].append(show);
  if (outName !== name) {
    const renamed = document.createElement('div');
    renamed.className = 'renamed';
    renamed.textContent = `its output: ${outName}`;
    row.cells[0].append(renamed);
  }
  row.cells[1].className = row.cells[2].className = row.cells[3].className = 'num';
  row.cells[1].textContent = formatCount(blob.size);
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'link';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', `Remove ${name} from the list`);
  remove.addEventListener('click', () => removeEntry(entry));
  row.cells[6].append(remove);
  $('results').tBodies[0].append(row);
  entries.push(entry);
  showCount();
  if (!previewed) {
    previewed = entry;
    updatePreview();
  }
}

function addFiles(files) {
  for (const file of files) addEntry(file, file.webkitRelativePath || file.name);
}

// What a dropped folder gave, once it is listed: how many files, those that could not be
// read by name, and what the browser leaves out unseen (links: it lists no symbolic link
// inside a dropped folder, and says nothing of them).
function tellDropped(added, unread) {
  let said = `${formatCount(added)} file${added === 1 ? '' : 's'} added from the dropped folder.`;
  if (unread.length) {
    const shown = unread.slice(0, 5).join(', ');
    said += ` ${unread.length} could not be read and are not in the list: ${shown}${unread.length > 5 ? ', …' : ''}.`;
  }
  said += ' The browser leaves out links (symbolic links) inside a folder: add a file reached through one by itself.';
  $('status').textContent = said;
}

// A dropped folder's files, under their paths from the folder, in name order: through the
// File System Access handles where the browser has them (a page opened from disk may not
// read the older entries), else through the entries.
async function addHandles(handles, unread, prefix = '') {
  for (const handle of handles) {
    if (!handle) continue;
    if (handle.kind === 'file') {
      try {
        addEntry(await handle.getFile(), prefix + handle.name);
      } catch {
        unread.push(prefix + handle.name);
      }
      continue;
    }
    const children = [];
    try {
      for await (const child of handle.values()) children.push(child);
    } catch {
      unread.push(`${prefix}${handle.name}/`);
    }
    children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    await addHandles(children, unread, `${prefix}${handle.name}/`);
  }
}
async function addEntries(dropped, unread) {
  for (const entry of dropped) {
    const path = entry.fullPath.replace(/^\//, '');
    if (entry.isFile) {
      try {
        addEntry(await new Promise((ok, fail) => entry.file(ok, fail)), path);
      } catch {
        unread.push(path);
      }
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      const children = [];
      try {
        for (;;) {
          const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
          if (batch.length === 0) break;
          children.push(...batch);
        }
      } catch {
        unread.push(`${path}/`);
      }
      children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      await addEntries(children, unread);
    }
  }
}

$('picker').addEventListener('change', (e) => addFiles(e.target.files));
$('folder-picker').addEventListener('change', (e) => addFiles(e.target.files));
$('clear').addEventListener('click', async () => {
  if (run) {
    run.stop();
    await run.done;
  }
  forgetResults(entries);
  entries.length = 0;
  previewed = null;
  $('results').tBodies[0].replaceChildren();
  showCount();
  $('download-all').disabled = true;
  $('progress').value = 0;
  $('status').textContent = '';
  updatePreview();
});
const drop = $('drop');
for (const target of [document.body, drop]) {
  target.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
}
document.body.addEventListener('dragleave', () => drop.classList.remove('over'));
document.body.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  // Handles and entries must be asked for while the event lasts.
  const items = [...(e.dataTransfer.items ?? [])].filter((item) => item.kind === 'file');
  const files = [...e.dataTransfer.files];
  const handles = items.map((item) => item.getAsFileSystemHandle?.()).filter(Boolean);
  const dropped = handles.length ? [] : items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  const unread = [];
  const before = entries.length;
  try {
    if (handles.length) {
      const resolved = await Promise.all(handles);
      await addHandles(resolved, unread);
      if (resolved.some((handle) => handle?.kind === 'directory')) tellDropped(entries.length - before, unread);
    } else if (dropped.some((entry) => entry.isDirectory)) {
      await addEntries(dropped, unread);
      tellDropped(entries.length - before, unread);
    } else {
      addFiles(files);
    }
  } catch (error) {
    $('status').textContent = `The dropped files could not be read: ${error.message}`;
  }
});
drop.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    $('picker').click();
  }
});

function offerDownload(cell, blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name.split('/').pop();
  link.textContent = 'Download';
  link.setAttribute('aria-label', `Download ${name}`);
  cell.replaceChildren(link);
}

// What a row says of its file's result.
function showResult(entry, text, className, remedy = null) {
  const cell = entry.row.cells[4];
  cell.className = className;
  cell.replaceChildren(text);
  if (remedy) cell.append(' ', remedy);
}

// ---- The run over the files.

// No file leaves the list while a run goes over it.
function lockRemoves(locked) {
  for (const b of document.querySelectorAll('#results button[aria-label^="Remove"]')) b.disabled = locked;
}
async function startRemoving() {
  if (run) return;
  const chosen = chosenOr($('status'));
  if (!chosen) return;
  if (entries.length === 0) {
    $('status').textContent = 'Add files first: text pasted into the box above is rewritten as you type, no Start needed.';
    return;
  }
  const list = [...entries];
  const total = list.length;
  let stopRequested = false;
  let finish;
  // Small files go to the worker a few at a time, so that one's reading or writing waits
  // while another's rewriting runs; a large one alone (its memory).
  const inFlight = new Map(); // job id -> bytes
  run = { done: new Promise((r) => (finish = r)) };
  run.stop = () => {
    stopRequested = true;
    if (inFlight.size) stopJobs(...inFlight.keys());
  };
  $('start').disabled = true;
  $('stop').disabled = false;
  $('stop').focus();
  $('download-all').disabled = true;
  lockRemoves(true);
  $('status').textContent = 'Working…';
  $('progress').value = 0;
  forgetResults(list);
  let done = 0;
  const counts = { written: 0, unchanged: 0, skipped: 0, failed: 0, notRun: 0 };
  const progress = (fraction) => {
    $('progress').value = (done + fraction) / total;
  };
  for (const entry of list) {
    entry.result = null;
    for (const i of [2, 3, 5]) entry.row.cells[i].replaceChildren();
    showResult(entry, 'waiting', '');
  }
  const rewriteOne = async (entry) => {
    const cells = entry.row.cells;
    if (stopRequested) {
      showResult(entry, 'not run: stopped', 'skipped');
      ++counts.notRun;
      return;
    }
    showResult(entry, 'working…', '');
    const job = startJob({
      kind: 'rewrite', blob: entry.blob, options: chosen, keep: true, folder: saveFolder, name: entry.outName,
    }, inFlight.size === 0 ? progress : () => {});
    inFlight.set(job.id, entry.blob.size);
    try {
      const r = await job.promise;
      entry.result = r;
      entry.row.dataset.spent = JSON.stringify(r.spent);
      cells[2].textContent = formatCount(r.output.size);
      cells[3].textContent = formatCount(r.breaks);
      const saved = saveFolder ? ', saved' : '';
      if (r.changed) {
        showResult(entry, `written${saved}`, 'written');
        ++counts.written;
      } else {
        const why = r.why ? `: ${kWhy[r.why]}` : '';
        showResult(entry, `unchanged${saved}${why}`, 'unchanged',
          r.why === 'lf-only' ? lfRemedy(() => startRemoving()) : null);
        ++counts.unchanged;
      }
      offerDownload(cells[5], r.output, entry.outName);
    } catch (error) {
      if (error.kind === 'stopped') {
        showResult(entry, 'stopped: not written', 'skipped');
        ++counts.notRun;
      } else if (error.kind === 'skipped') {
        showResult(entry, `skipped: ${error.message}`, 'skipped');
        ++counts.skipped;
      } else {
        showResult(entry, `failed: ${error.message}`, 'failed');
        ++counts.failed;
      }
    } finally {
      inFlight.delete(job.id);
    }
    ++done;
    progress(0);
  };
  const inFlightBytes = () => [...inFlight.values()].reduce((a, b) => a + b, 0);
  let next = 0;
  const lanes = Array.from({ length: Math.min(kLanes, total) }, async (_, lane) => {
    while (next < total) {
      const entry = list[next];
      // A lane but the first waits while a large file is in the worker.
      if (lane > 0 && inFlight.size > 0 && inFlightBytes() + entry.blob.size > kLaneBytes) {
        await new Promise((r) => setTimeout(r, 5));
        continue;
      }
      ++next;
      await rewriteOne(entry);
    }
  });
  await Promise.all(lanes);
  const said = [`${counts.written} written`, `${counts.unchanged} unchanged`];
  if (counts.skipped) said.push(`${counts.skipped} skipped`);
  said.push(`${counts.failed} failed`);
  if (counts.notRun) said.push(`${counts.notRun} not run`);
  $('status').textContent = `${stopRequested ? 'Stopped.' : 'Done.'} ${said.join(', ')}.`;
  const focused = document.activeElement;
  $('start').disabled = false;
  $('stop').disabled = true;
  lockRemoves(false);
  if (!focused || focused === document.body || focused === $('stop')) $('start').focus();
  $('download-all').disabled = !entries.some((e) => e.result);
  run = null;
  finish();
}
$('start').addEventListener('click', startRemoving);
$('stop').addEventListener('click', () => run?.stop());

// The browser's words for a folder it would not write to, in the page's.
function folderError(error) {
  if (error.name === 'NotAllowedError' || error.name === 'SecurityError') {
    return 'the browser was not allowed to write there (choose a folder of your own, not a system folder)';
  }
  if (error.name === 'NotFoundError') return 'the folder is no longer there';
  return error.message;
}

// Outputs saved straight into a folder, where the browser lets a page write to one the user
// picks: files of any size, not held by the browser until downloaded.
if (window.showDirectoryPicker) {
  $('saving').hidden = false;
  const showFolder = () => {
    $('folder-status').textContent = saveFolder
      ? `Outputs are saved in the folder "${saveFolder.name}" (a file of the same name there is replaced once its output is whole), and offered for download.`
      : 'Outputs are kept by the browser and offered for download.';
    $('no-folder').hidden = !saveFolder;
  };
  $('save-folder').addEventListener('click', async () => {
    try {
      saveFolder = await window.showDirectoryPicker({ id: 'kelvane-outputs', mode: 'readwrite' });
    } catch (error) {
      if (error.name !== 'AbortError') $('status').textContent = `That folder cannot be used: ${folderError(error)}.`;
    }
    showFolder();
  });
  $('no-folder').addEventListener('click', () => {
    saveFolder = null;
    showFolder();
  });
  showFolder();
}

$('download-all').addEventListener('click', async () => {
  const ready = entries.filter((e) => e.result);
  if (ready.length === 0) return;
  $('download-all').disabled = true;
  $('status').textContent = 'Making the zip…';
  $('progress').value = 0;
  try {
    const z = await runJob({
      kind: 'zip',
      entries: ready.map((e) => ({ name: e.outName, blob: e.result.output })),
    }, (fraction) => {
      $('progress').value = fraction;
      $('status').textContent = `Making the zip… ${Math.floor(fraction * 100)} %`;
    });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(z.blob);
    link.download = 'kelvane-outputs.zip';
    document.body.append(link);
    link.click();
    link.remove();
    $('progress').value = 1;
    $('status').textContent = `The zip of ${formatCount(ready.length)} output${ready.length === 1 ? '' : 's'} is downloading: kelvane-outputs.zip.`;
  } catch (error) {
    $('status').textContent = `The zip could not be made: ${error.message}`;
  }
  $('download-all').disabled = run !== null || !entries.some((e) => e.result);
});
