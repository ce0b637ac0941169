// The page's worker: runs the engine (KelvaneEngine and its module kelvaneWasm, in base64,
// the script before this one) over each file
// so that the page stays responsive. A file is read in slices as the engine asks for each
// reading; the output is kept as Blob parts, which the browser may hold outside the page's
// memory, and handed back as one Blob.
'use strict';

const kSlice = 4 << 20; // bytes fed between two takings of the output (and crcOf's slices)
const kWhole = 1 << 20; // a file read in one piece, and its output kept as a Blob, up to this
// The browser says "network error" or names a permission: the file changed under it.
const kVanished = 'it could not be read: it was moved, changed or deleted after it was added ' +
  '(add it again)';
const kGather = 64 << 20; // output gathered into a Blob every so many bytes
let engine = null;
const wasmBinary = Uint8Array.from(atob(kelvaneWasm), (c) => c.charCodeAt(0));
const ready = KelvaneEngine({ wasmBinary }).then((m) => {
  engine = m;
});

function engineError(handle) {
  return engine.UTF8ToString(engine._kv_error(handle));
}

// The CRC-32 of zip files, for "Download all".
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(crc, bytes) {
  crc = ~crc >>> 0;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return ~crc >>> 0;
}

// A Blob's bytes as the browser's stream hands them over, each a view the caller uses before
// asking for the next. Not through a reader that brings its own buffer, though one reads a
// large file about twice as fast in Chromium: in a worker its reads of a file's stream now and
// then never end, after a few dozen to a few hundred files (even when they ask for no byte past
// the file's end), and a run of many files waited for one of them for ever.
async function* readPieces(blob) {
  if (blob instanceof TextBytes) {
    for (let at = 0; at < blob.size; at += kSlice) yield blob.bytes.subarray(at, at + kSlice);
    return;
  }
  // A small file in one reading: a stream's setting up costs more than its bytes.
  if (blob.size <= kWhole) {
    let bytes;
    try {
      bytes = new Uint8Array(await blob.arrayBuffer());
    } catch {
      throw new Error(kVanished);
    }
    if (bytes.length) yield bytes;
    return;
  }
  const stream = blob.stream();
  const chunks = stream.getReader();
  try {
    for (;;) {
      let next;
      try {
        next = await chunks.read();
      } catch {
        throw new Error(kVanished);
      }
      if (next.done) return;
      yield next.value;
    }
  } finally {
    chunks.releaseLock();
    stream.cancel().catch(() => {});
  }
}

// options.joinWith: the joining string's bytes; name: the file's, whose ending tells unwrap
// what kind of document it is (.md Markdown, .srt subtitles).
function newHandle(options, name) {
  const join = options.joinWith;
  const nameBytes = new TextEncoder().encode(name ?? '');
  const at = engine._malloc(Math.max(join.length, 1));
  const nameAt = engine._malloc(Math.max(nameBytes.length, 1));
  engine.HEAPU8.set(join, at);
  engine.HEAPU8.set(nameBytes, nameAt);
  const handle = engine._kv_new(options.mode, options.anyBreaks ? 1 : 0,
    options.encodingAuto ? 1 : 0, options.structure ? 1 : 0,
    options.keepShortLines ? 1 : 0, options.hyphens, at, join.length, options.kind ?? 0, nameAt,
    nameBytes.length);
  engine._free(at);
  engine._free(nameAt);
  if (handle === 0) throw new Error(`The mode ${options.mode} is not one Kelvane knows.`);
  return handle;
}

// Where an output goes as it is written. Each sink has restart() (a writing starts afresh:
// what a guess wrote goes), write(view) (bytes the caller may overwrite once it returns) and
// finish(input, wrote) (the output as a Blob or File; `input` where nothing was written).

// Text the page holds (pasted), as its bytes: a Blob's reading costs the browser more than the
// rewriting, and the page shows the result at once.
class TextBytes {
  constructor(bytes) {
    this.bytes = bytes;
    this.size = bytes.length;
    this.name = '';
  }
}
class BytesSink {
  constructor() {
    this.restart();
  }
  restart() {
    this.parts = [];
    this.size = 0;
  }
  async write(view) {
    this.parts.push(view.slice());
    this.size += view.length;
  }
  async finish(input, wrote) {
    if (!wrote) return input.bytes;
    const all = new Uint8Array(this.size);
    let at = 0;
    for (const part of this.parts) {
      all.set(part, at);
      at += part.length;
    }
    return all;
  }
}

// The output as Blob parts, which the browser may hold outside the page's memory.
class BlobSink {
  constructor() {
    this.restart();
  }
  restart() {
    this.parts = [];
    this.gathered = [];
    this.gatheredSize = 0;
  }
  async write(view) {
    // A Blob copies what it is made of: one copy out of the module's memory, not two.
    this.gathered.push(new Blob([view]));
    this.gatheredSize += view.length;
    if (this.gatheredSize >= kGather) {
      this.parts.push(new Blob(this.gathered));
      this.gathered = [];
      this.gatheredSize = 0;
    }
  }
  async finish(input, wrote) {
    if (!wrote) return input;
    this.parts.push(new Blob(this.gathered));
    await checkKept(this.parts);
    return new Blob(this.parts);
  }
}

// The output in a file of the page's own storage (the origin private file system), written
// straight from the module's memory by a handle only a worker has; offered for download as
// that file. The page's storage is the browser's, on disk: nothing leaves the machine.
class StorageSink {
  constructor(folder, name) {
    this.folder = folder;
    this.name = name;
    this.handle = null;
    this.at = 0;
  }
  async restart() {
    if (!this.handle) {
      this.file = await this.folder.getFileHandle(this.name, { create: true });
      this.handle = await this.file.createSyncAccessHandle();
    }
    this.handle.truncate(0);
    this.at = 0;
  }
  async write(view) {
    const n = this.handle.write(view, { at: this.at });
    if (n !== view.length) throw new Error('the browser\'s storage for this page is full');
    this.at += n;
  }
  async finish(input, wrote) {
    if (!this.handle) return input;
    this.handle.flush();
    this.handle.close();
    this.handle = null;
    return wrote ? this.file.getFile() : input;
  }
  async abandon() {
    this.handle?.close();
    this.handle = null;
    await this.folder.removeEntry(this.name).catch(() => {});
  }
}

// The browser's words for a folder's failure (a DOMException's name), in the page's.
function folderFailure(error) {
  if (error?.told) return error;
  const words = {
    NotAllowedError: 'the browser is no longer allowed to write to the folder (choose it again)',
    NotFoundError: 'the folder, or a folder in the output\'s path, is no longer there',
    NoModificationAllowedError: 'the file of that name in the folder cannot be replaced (it is read-only, or open in another program)',
    QuotaExceededError: 'the disk holding the folder is full',
    InvalidModificationError: 'a folder of that name stands where the output goes',
    TypeMismatchError: 'a folder of that name stands where the output goes',
  }[error?.name];
  return Object.assign(new Error(`it could not be saved in the folder: ${words ?? error?.message ?? error}`),
    { told: true });
}

// The output saved in a folder the user chose (the File System Access API), under its name
// and, for a folder's files, its path. The browser writes beside the file and puts the output
// in its place only when it is closed whole: a file the folder held stays as it was until
// then, and stays so when the writing fails.
class FolderSink {
  constructor(folder, path) {
    this.folder = folder;
    this.path = path;
    this.writable = null;
    for (const step of ['open', 'restart', 'write', 'finish']) {
      const own = this[step].bind(this);
      this[step] = async (...args) => {
        try {
          return await own(...args);
        } catch (error) {
          throw folderFailure(error);
        }
      };
    }
  }
  async open() {
    const parts = this.path.split('/');
    let folder = this.folder;
    for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part, { create: true });
    this.file = await folder.getFileHandle(parts[parts.length - 1], { create: true });
    this.writable = await this.file.createWritable();
  }
  async restart() {
    if (!this.writable) return this.open();
    await this.writable.truncate(0);
  }
  async write(view) {
    // The stream takes its chunk later: a copy, since the module's memory is used again.
    await this.writable.write(view.slice());
  }
  async finish(input, wrote) {
    if (!this.writable) await this.open();
    if (!wrote) await this.writable.write(input);
    await this.writable.close();
    this.writable = null;
    return this.file.getFile();
  }
  async abandon() {
    await this.writable?.abort().catch(() => {});
    this.writable = null;
  }
}

// The page's own storage, where the browser offers it to this page (a hosted page; not one
// opened from disk): a folder of this visit's outputs, held by a lock while the page is open,
// and the folders of visits whose pages are closed removed.
const storage = (async () => {
  try {
    const root = await navigator.storage.getDirectory();
    const name = `kelvane-${crypto.randomUUID()}`;
    await new Promise((held) => {
      navigator.locks.request(name, () => {
        held();
        return new Promise(() => {});
      });
    });
    const locks = await navigator.locks.query();
    const open = new Set(locks.held.map((lock) => lock.name));
    for await (const [entry] of root.entries()) {
      if (entry.startsWith('kelvane-') && !open.has(entry)) {
        await root.removeEntry(entry, { recursive: true }).catch(() => {});
      }
    }
    return await root.getDirectoryHandle(name, { create: true });
  } catch {
    return null;
  }
})();

// Jobs the page stopped: their rewriting ends at its next piece.
const stopped = new Set();
class Stopped extends Error {}
// A file left as it was, and why (a binary one).
class Skipped extends Error {}

// Whether bytes hold a line feed without a carriage return before it (prev: the byte before
// them): a text whose breaks "CR LF only" does not take.
function hasLoneLf(bytes, prev) {
  for (let i = bytes.indexOf(10); i !== -1; i = bytes.indexOf(10, i + 1)) {
    if ((i === 0 ? prev : bytes[i - 1]) !== 13) return true;
  }
  return false;
}
async function holdsLoneLf(blob) {
  let prev = -1;
  for await (const piece of readPieces(blob)) {
    if (hasLoneLf(piece, prev)) return true;
    if (piece.length) prev = piece[piece.length - 1];
  }
  return false;
}

// Why a text came out as it went in, in the page's words' keys (null where it changed).
async function whyUnchanged(blob, options, changed) {
  if (changed) return null;
  if (blob.size === 0) return 'empty';
  if (!options.loop) return 'nothing-to-join';
  if (!options.anyBreaks && (await holdsLoneLf(blob))) return 'lf-only';
  return 'no-double';
}

// Rewrites one Blob by the options into the sink; progress(fraction) as it goes. Returns the
// output (the input itself where nothing was written), whether it changed, the breaks
// changed and how the text was read (kv_utf16). A file holding a NUL byte, not read as
// UTF-16, is left out (Skipped) unless options.includeBinary.
async function rewrite(blob, options, sink, progress, id) {
  const handle = newHandle(options, blob.name);
  let wrote = false;
  // Where the time goes, for the benchmark: reading slices, the engine, taking the output.
  const spent = { readMs: 0, engineMs: 0, outputMs: 0 };
  let clock = performance.now();
  const lap = (what) => {
    const now = performance.now();
    spent[what] += now - clock;
    clock = now;
  };
  const take = async () => {
    const n = engine._kv_take_output(handle);
    if (n === 0) return;
    const at = engine._kv_output(handle);
    if (!wrote) {
      // Output from a look: the words an empty text reads as.
      await sink.restart();
      wrote = true;
    }
    await sink.write(engine.HEAPU8.subarray(at, at + n));
  };
  let sawNul = false;
  try {
    let reading;
    let readings = 0;
    while ((reading = engine._kv_next_reading(handle)) > 0) {
      ++readings;
      if (reading !== 1) {
        await sink.restart();
        wrote = true;
      }
      // The file as a stream, each of the browser's chunks copied once into the module's
      // memory and fed whole.
      const chunks = readPieces(blob);
      let at = 0;
      let untaken = 0;
      let ended = false;
      for (;;) {
        lap('outputMs');
        const { done, value } = await chunks.next();
        lap('readMs');
        if (done) {
          ended = true;
          break;
        }
        if (stopped.has(id)) throw new Stopped('stopped');
        if (!options.includeBinary && readings === 1 && !sawNul) sawNul = value.indexOf(0) !== -1;
        const piece = engine._kv_piece(handle, value.length);
        engine.HEAPU8.set(value, piece);
        at += value.length;
        untaken += value.length;
        const more = engine._kv_feed(handle, value.length);
        lap('engineMs');
        if (more < 0) throw new Error(engineError(handle));
        if (sawNul && engine._kv_utf16(handle) === 0) throw new Skipped(kBinary);
        if (untaken >= kSlice) {
          await take();
          untaken = 0;
          progress(Math.min(1, (readings - 1 + at / blob.size) / (readings + (reading === 1 ? 1 : 0))));
        }
        if (more === 0) {
          await chunks.return();
          break;
        }
      }
      if (engine._kv_end_reading(handle, ended ? 1 : 0) < 0) throw new Error(engineError(handle));
      if (sawNul && engine._kv_utf16(handle) <= 0) throw new Skipped(kBinary);
      await take();
    }
    if (reading < 0) throw new Error(engineError(handle));
    lap('outputMs');
    const changed = engine._kv_changed(handle) === 1;
    const breaks = engine._kv_breaks_changed(handle);
    const utf16 = engine._kv_utf16(handle);
    const output = await sink.finish(blob, wrote);
    lap('outputMs');
    return { output, changed, breaks, spent, utf16 };
  } catch (error) {
    await sink.abandon?.();
    throw error;
  } finally {
    engine._kv_free(handle);
  }
}

// The browser keeps an output's Blob in its own storage, which has a bound (about 1 GiB in
// headless Chromium here); past it a Blob is made but cannot be read. Each part is read at
// both ends, so that an output that was not kept fails instead of downloading broken.
async function checkKept(parts) {
  for (const part of parts) {
    if (part.size === 0) continue;
    try {
      await part.slice(0, 1).arrayBuffer();
      await part.slice(part.size - 1).arrayBuffer();
    } catch {
      throw new Error('the browser could not keep an output this large; rewrite the file with ' +
        'kelvane-cli, or in parts');
    }
  }
}

const kBinary = 'it holds NUL bytes, as a binary file does (an image, a program, a ' +
  'document of a word processor); tick "Rewrite files that hold NUL bytes" to rewrite it anyway';

// done(bytes) as each slice is read.
async function crcOf(blob, done = () => {}) {
  let crc = 0;
  for (let at = 0; at < blob.size; at += kSlice) {
    const slice = new Uint8Array(await blob.slice(at, at + kSlice).arrayBuffer());
    crc = crc32(crc, slice);
    done(slice.length);
  }
  return crc;
}

// The time of day and the date as a zip file records them.
function dosTimeAndDate(when) {
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  return [time, date];
}

// A zip of stored (uncompressed) files, names in UTF-8: what "Download all" gives;
// progress(fraction) as its files are read for their CRCs, which is its time.
async function zip(entries, progress = () => {}) {
  const [time, date] = dosTimeAndDate(new Date());
  const parts = [];
  const central = [];
  let offset = 0;
  const enc = new TextEncoder();
  const total = entries.reduce((n, entry) => n + entry.blob.size, 0) || 1;
  let read = 0;
  for (const entry of entries) {
    const name = enc.encode(entry.name);
    const crc = await crcOf(entry.blob, (n) => progress((read += n) / total));
    const size = entry.blob.size;
    if (size >= 0xffffffff || offset >= 0xffffffff) {
      throw new Error('"Download all" makes zip files of up to 4 GiB; download the files one by one.');
    }
    // The fields a file's local header and its central record share, from `at` on: the
    // version needed, names in UTF-8, stored, the time, the CRC, both sizes, the name's length.
    const common = (view, at) => {
      view.setUint16(at, 20, true);
      view.setUint16(at + 2, 0x0800, true);
      view.setUint16(at + 4, 0, true);
      view.setUint16(at + 6, time, true);
      view.setUint16(at + 8, date, true);
      view.setUint32(at + 10, crc, true);
      view.setUint32(at + 14, size, true);
      view.setUint32(at + 18, size, true);
      view.setUint16(at + 22, name.length, true);
    };
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    common(local, 4);
    parts.push(local, name, entry.blob);
    const record = new DataView(new ArrayBuffer(46));
    record.setUint32(0, 0x02014b50, true);
    // Made on Unix (so that unzip takes the names as the UTF-8 they are marked as, not as a
    // DOS code page), each file readable by all and writable by its owner.
    record.setUint16(4, (3 << 8) | 20, true);
    common(record, 6);
    record.setUint32(38, (0o100644 << 16) >>> 0, true);
    record.setUint32(42, offset, true);
    central.push(record, name);
    offset += 30 + name.length + size;
  }
  const centralSize = central.reduce((n, part) => n + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}

onmessage = async (event) => {
  const job = event.data;
  try {
    await ready;
    if (job.kind === 'zip') {
      const blob = await zip(job.entries, (fraction) => postMessage({ id: job.id, kind: 'progress', fraction }));
      postMessage({ id: job.id, kind: 'zip', blob });
      return;
    }
    if (job.kind === 'stop') {
      for (const id of job.ids) stopped.add(id);
      return;
    }
    if (job.kind === 'forget') {
      const folder = await storage;
      for (const name of job.names) await folder?.removeEntry(name).catch(() => {});
      return;
    }
    if (job.bytes) {
      const text = new TextBytes(job.bytes);
      const result = await rewrite(text, job.options, new BytesSink(), () => {}, job.id);
      result.why = await whyUnchanged(text, job.options, result.changed);
      postMessage({ id: job.id, kind: 'done', ...result }, [result.output.buffer]);
      return;
    }
    let sink;
    if (job.folder) {
      sink = new FolderSink(job.folder, job.name);
    } else if (job.keep && job.blob.size > kWhole && (await storage)) {
      // (A small output is cheaper as a Blob than as a file of the page's storage.)
      sink = new StorageSink(await storage, String(job.id));
    } else {
      sink = new BlobSink();
    }
    const result = await rewrite(job.blob, job.options, sink, (fraction) => {
      postMessage({ id: job.id, kind: 'progress', fraction });
    }, job.id);
    result.stored = sink instanceof StorageSink && result.output !== job.blob ? String(job.id) : null;
    result.why = await whyUnchanged(job.blob, job.options, result.changed);
    postMessage({ id: job.id, kind: 'done', ...result });
  } catch (error) {
    const kind = error instanceof Stopped ? 'stopped' : error instanceof Skipped ? 'skipped' : 'failed';
    postMessage({ id: job.id, kind, reason: String(error.message ?? error) });
  } finally {
    stopped.delete(job.id);
  }
};

// The modes as the engine's table has them.
ready.then(() => {
  const modes = [];
  for (let i = 0; i < engine._kv_mode_count(); ++i) {
    modes.push({
      value: engine._kv_mode_value(i),
      caption: engine.UTF8ToString(engine._kv_mode_caption(i)),
      word: engine.UTF8ToString(engine._kv_mode_word(i)),
      crlf: engine._kv_mode_crlf(i) === 1,
    });
  }
  postMessage({ kind: 'modes', modes });
});
