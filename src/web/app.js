// The page: the list of texts, the choices, the preview, and the run, each file rewritten by
// the worker (the engine) and offered for download.
'use strict';

const $ = (id) => document.getElementById(id);
const kPreviewBytes = 64 << 10;
const entries = []; // { blob, name, row, result }
let pastedResult = null;
let saveFolder = null; // a folder the user chose to save the outputs in, or null

// The worker, made from the script the page holds: nothing is fetched.
const worker = new Worker(URL.createObjectURL(
  new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
const jobs = new Map();
let nextJob = 1;
function runJob(message, onProgress = () => {}) {
  const id = nextJob++;
  return new Promise((resolve, reject) => {
    jobs.set(id, { resolve, reject, onProgress });
    worker.postMessage({ id, ...message });
  });
}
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
  if (m.kind === 'failed') job.reject(new Error(m.reason));
  else job.resolve(m);
};
worker.onerror = (event) => {
  $('status').textContent = `The engine could not start: ${event.message}`;
};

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
    if (mode.crlf) radio.dataset.crlf = '1';
    radio.addEventListener('change', updatePreview);
    label.append(radio, ` ${mode.caption}`);
    box.append(label);
  });
  updatePreview();
}

// --join-with's escapes: \t \n \r \\ and \xHH.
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
      throw new Error(`"Join with" has an unknown escape: \\${next ?? ''} (use \\t, \\n, \\r, \\\\ or \\xHH)`);
    }
  }
  return new Uint8Array(bytes);
}

// The choices. Text pasted into the box has the browser's line breaks, LF alone: there the
// modes take line breaks of any kind unless CR LF is chosen.
function options(pasted = false) {
  const chosen = document.querySelector('input[name=mode]:checked');
  const mode = Number(chosen?.value ?? 1);
  // What the mode takes for a line break unless told, as the engine's table says.
  const crlf = chosen?.dataset.crlf === '1';
  const breaks = $('line-break').value;
  return {
    mode,
    anyBreaks: breaks === 'any' || (breaks === 'auto' && (!crlf || pasted)),
    encodingAuto: $('encoding').value === 'auto',
    structure: $('structure').checked,
    keepShortLines: $('keep-short').checked,
    hyphens: Number($('hyphens').value),
    joinWith: unescapeJoin($('join-with').value),
  };
}

// Bytes as text with its line breaks and tabs shown.
function showBreaks(target, bytes) {
  const text = new TextDecoder().decode(bytes);
  target.replaceChildren();
  let plain = '';
  const flush = () => {
    if (plain) target.append(plain);
    plain = '';
  };
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (c === '\r' || c === '\n' || c === '\t') {
      flush();
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.textContent = c === '\r' ? 'CR' : c === '\n' ? 'LF' : 'TAB';
      target.append(mark);
      if (c === '\n' || (c === '\r' && text[i + 1] !== '\n')) target.append('\n');
    } else {
      plain += c;
    }
  }
  flush();
}

let previewSerial = 0;
async function updatePreview() {
  const serial = ++previewSerial;
  const pasted = $('paste').value;
  let blob;
  let what;
  if (pasted) {
    blob = new Blob([pasted]);
    what = 'The pasted text';
  } else if (entries.length > 0) {
    blob = entries[0].blob.slice(0, kPreviewBytes);
    what = `${entries[0].name}${entries[0].blob.size > kPreviewBytes ? ' (its first 64 KiB)' : ''}`;
  } else {
    $('preview-what').textContent = 'Add a file or paste text to see it before and after.';
    $('before').replaceChildren();
    $('after').replaceChildren();
    return;
  }
  try {
    const result = await runJob({ kind: 'rewrite', blob, options: options(Boolean(pasted)) });
    if (serial !== previewSerial) return;
    $('preview-what').textContent = `${what}: before (left) and after (right), line breaks shown as CR and LF.`;
    showBreaks($('before'), new Uint8Array(await blob.arrayBuffer()));
    showBreaks($('after'), new Uint8Array(await result.output.arrayBuffer()));
  } catch (error) {
    if (serial === previewSerial) $('preview-what').textContent = error.message;
  }
}

function formatCount(n) {
  return Number(n).toLocaleString('en');
}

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

function addEntry(blob, name) {
  const row = document.createElement('tr');
  for (let i = 0; i < 6; ++i) row.append(document.createElement('td'));
  const outName = outputName(name);
  row.cells[0].textContent = name;
  if (outName !== name) {
    const renamed = document.createElement('div');
    renamed.className = 'renamed';
    renamed.textContent = `its output: ${outName}`;
    row.cells[0].append(renamed);
  }
  row.cells[1].className = row.cells[2].className = row.cells[3].className = 'num';
  row.cells[1].textContent = formatCount(blob.size);
  $('results').tBodies[0].append(row);
  entries.push({ blob, name, outName, row, result: null });
  $('count').textContent = `${entries.length} file${entries.length === 1 ? '' : 's'} in the list.`;
  if (entries.length === 1) updatePreview();
}

function addFiles(files) {
  for (const file of files) addEntry(file, file.webkitRelativePath || file.name);
}

// A dropped folder's files, under their paths from the folder, in name order: through the
// File System Access handles where the browser has them (a page opened from disk may not
// read the older entries), else through the entries.
async function addHandles(handles, prefix = '') {
  for (const handle of handles) {
    if (!handle) continue;
    if (handle.kind === 'file') {
      addEntry(await handle.getFile(), prefix + handle.name);
      continue;
    }
    const children = [];
    for await (const child of handle.values()) children.push(child);
    children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    await addHandles(children, `${prefix}${handle.name}/`);
  }
}
async function addEntries(entries) {
  for (const entry of entries) {
    if (entry.isFile) {
      const file = await new Promise((ok, fail) => entry.file(ok, fail));
      addEntry(file, entry.fullPath.replace(/^\//, ''));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      const children = [];
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
        if (batch.length === 0) break;
        children.push(...batch);
      }
      children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      await addEntries(children);
    }
  }
}

$('picker').addEventListener('change', (e) => addFiles(e.target.files));
$('folder-picker').addEventListener('change', (e) => addFiles(e.target.files));
$('clear').addEventListener('click', () => {
  forgetResults(entries);
  entries.length = 0;
  $('results').tBodies[0].replaceChildren();
  $('count').textContent = 'No files added.';
  $('download-all').disabled = true;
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
  const entries = handles.length ? [] : items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  try {
    if (handles.length) {
      await addHandles(await Promise.all(handles));
    } else if (entries.some((entry) => entry.isDirectory)) {
      await addEntries(entries);
    } else {
      addFiles(files);
    }
  } catch (error) {
    $('status').textContent = `The dropped files could not be read: ${error.message}`;
  }
});
drop.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' || e.key === ' ') $('picker').click();
});
$('paste').addEventListener('input', updatePreview);
for (const id of ['line-break', 'encoding', 'structure', 'keep-short', 'hyphens', 'join-with']) {
  $(id).addEventListener('change', updatePreview);
}

function offerDownload(cell, blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name.split('/').pop();
  link.textContent = 'Download';
  link.setAttribute('aria-label', `Download ${name}`);
  cell.replaceChildren(link);
}

$('start').addEventListener('click', async () => {
  let chosen;
  let chosenForPasted;
  try {
    chosen = options();
    chosenForPasted = options(true);
  } catch (error) {
    $('status').textContent = error.message;
    return;
  }
  const pasted = $('paste').value;
  const total = entries.length + (pasted ? 1 : 0);
  if (total === 0) {
    $('status').textContent = 'Add files or paste text first.';
    return;
  }
  $('start').disabled = true;
  $('download-all').disabled = true;
  $('status').textContent = 'Working…';
  $('progress').value = 0;
  forgetResults(entries);
  let done = 0;
  let written = 0;
  let unchanged = 0;
  let failed = 0;
  const progress = (fraction) => {
    $('progress').value = (done + fraction) / total;
  };
  for (const entry of entries) {
    const cells = entry.row.cells;
    cells[4].textContent = 'working…';
    try {
      const r = await runJob({
        kind: 'rewrite', blob: entry.blob, options: chosen, keep: true, folder: saveFolder, name: entry.outName,
      }, progress);
      entry.result = r;
      entry.row.dataset.spent = JSON.stringify(r.spent);
      cells[2].textContent = formatCount(r.output.size);
      cells[3].textContent = formatCount(r.breaks);
      cells[4].textContent = `${r.changed ? 'written' : 'unchanged'}${saveFolder ? ', saved' : ''}`;
      cells[4].className = 'written';
      offerDownload(cells[5], r.output, entry.outName);
      r.changed ? ++written : ++unchanged;
    } catch (error) {
      entry.result = null;
      cells[4].textContent = `failed: ${error.message}`;
      cells[4].className = 'failed';
      ++failed;
    }
    ++done;
    progress(0);
  }
  if (pasted) {
    const r = await runJob({ kind: 'rewrite', blob: new Blob([pasted]), options: chosenForPasted }, progress);
    pastedResult = await r.output.text();
    $('copy').hidden = false;
    ++done;
    progress(0);
  }
  const files = entries.length
    ? ` ${written} written, ${unchanged} unchanged, ${failed} failed.`
    : '';
  $('status').textContent = `Done.${files}${pasted ? ' The pasted text is rewritten: Copy result takes it.' : ''}`;
  $('start').disabled = false;
  $('download-all').disabled = !entries.some((e) => e.result);
});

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
      if (error.name !== 'AbortError') $('status').textContent = `The folder cannot be used: ${error.message}`;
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
  const z = await runJob({
    kind: 'zip',
    entries: ready.map((e) => ({ name: e.outName, blob: e.result.output })),
  });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(z.blob);
  link.download = 'kelvane-outputs.zip';
  document.body.append(link);
  link.click();
  link.remove();
});

$('copy').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(pastedResult ?? '');
    $('status').textContent = 'The result is on the clipboard.';
  } catch {
    $('paste').value = pastedResult ?? '';
    $('paste').select();
    $('status').textContent = 'The result is in the box above, selected: copy it with Ctrl+C.';
  }
});
