// The page's worker: runs the engine (KelvaneEngine and its module kelvaneWasm, in base64,
// the script before this one) over each file
// so that the page stays responsive. A file is read in slices as the engine asks for each
// reading; the output is kept as Blob parts, which the browser may hold outside the page's
// memory, and handed back as one Blob.
'use strict';

const kSlice = 4 << 20; // bytes fed between two takings of the output (and crcOf's slices)
const kPiece = 1 << 20; // bytes fed to the engine at once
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

// A Blob's bytes in pieces of kPiece (the last shorter), each a view the caller uses before
// asking for the next. A reader that brings its own buffer reads a file several times as fast
// in Chromium as one that is handed the browser's chunks; where there is none, those chunks.
async function* readPieces(blob) {
  const stream = blob.stream();
  let reader;
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    reader = null;
  }
  if (!reader) {
    const chunks = stream.getReader();
    try {
      for (;;) {
        const { done, value } = await chunks.read();
        if (done) return;
        yield value;
      }
    } finally {
      chunks.releaseLock();
      stream.cancel().catch(() => {});
    }
  }
  let buffer = new ArrayBuffer(kPiece);
  let filled = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read(new Uint8Array(buffer, filled, kPiece - filled));
      if (value) {
        buffer = value.buffer;
        filled += value.length;
      }
      if (filled > 0 && (done || filled === kPiece)) {
        yield new Uint8Array(buffer, 0, filled);
        filled = 0;
      }
      if (done) return;
    }
  } finally {
    reader.releaseLock();
    stream.cancel().catch(() => {});
  }
}

// options.joinWith: the joining string's bytes.
function newHandle(options) {
  const join = options.joinWith;
  const at = engine._malloc(Math.max(join.length, 1));
  engine.HEAPU8.set(join, at);
  const handle = engine._kv_new(options.mode, options.anyBreaks ? 1 : 0,
    options.encodingAuto ? 1 : 0, options.structure ? 1 : 0,
    options.keepShortLines ? 1 : 0, options.hyphens, at, join.length);
  engine._free(at);
  if (handle === 0) throw new Error(`The mode ${options.mode} is not one Kelvane knows.`);
  return handle;
}

// Rewrites one Blob by the options; progress(fraction) as it goes. Returns the output Blob
// (the input itself where nothing changed), whether it changed and the breaks changed.
async function rewrite(blob, options, progress) {
  const handle = newHandle(options);
  let parts = [];
  let gathered = [];
  let gatheredSize = 0;
  // Where the time goes, for the benchmark: reading slices, the engine, taking the output.
  const spent = { readMs: 0, engineMs: 0, outputMs: 0 };
  let clock = performance.now();
  const lap = (what) => {
    const now = performance.now();
    spent[what] += now - clock;
    clock = now;
  };
  const take = () => {
    const n = engine._kv_take_output(handle);
    if (n === 0) return;
    const at = engine._kv_output(handle);
    // A Blob copies what it is made of: one copy out of the module's memory, not two.
    gathered.push(new Blob([engine.HEAPU8.subarray(at, at + n)]));
    gatheredSize += n;
    if (gatheredSize >= kGather) {
      parts.push(new Blob(gathered));
      gathered = [];
      gatheredSize = 0;
    }
  };
  try {
    let reading;
    let readings = 0;
    while ((reading = engine._kv_next_reading(handle)) > 0) {
      ++readings;
      if (reading === 2) {
        // A writing starts afresh: what a guess wrote goes.
        parts = [];
        gathered = [];
      }
      // The file as a stream, gathered into pieces of kPiece bytes, each copied once into the
      // module's memory and fed whole: a few large feeds, not one per chunk of the browser's.
      const chunks = readPieces(blob);
      let at = 0;
      let untaken = 0;
      for (;;) {
        lap('outputMs');
        const { done, value } = await chunks.next();
        lap('readMs');
        if (done) break;
        const piece = engine._kv_piece(handle, value.length);
        engine.HEAPU8.set(value, piece);
        at += value.length;
        untaken += value.length;
        const more = engine._kv_feed(handle, value.length);
        lap('engineMs');
        if (more < 0) throw new Error(engineError(handle));
        if (untaken >= kSlice) {
          take();
          untaken = 0;
          progress(Math.min(1, (readings - 1 + at / blob.size) / (readings + (reading === 1 ? 1 : 0))));
        }
        if (more === 0) {
          await chunks.return();
          break;
        }
      }
      if (engine._kv_end_reading(handle) < 0) throw new Error(engineError(handle));
      take();
    }
    if (reading < 0) throw new Error(engineError(handle));
    parts.push(new Blob(gathered));
    lap('outputMs');
    const changed = engine._kv_changed(handle) === 1;
    const breaks = engine._kv_breaks_changed(handle);
    const output = new Blob(parts);
    await checkKept(parts);
    // Nothing written and nothing changed: the text is its own output.
    lap('outputMs');
    return { output: !changed && output.size === 0 ? blob : output, changed, breaks, spent };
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

async function crcOf(blob) {
  let crc = 0;
  for (let at = 0; at < blob.size; at += kSlice) {
    crc = crc32(crc, new Uint8Array(await blob.slice(at, at + kSlice).arrayBuffer()));
  }
  return crc;
}

// The time of day and the date as a zip file records them.
function dosTimeAndDate(when) {
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  return [time, date];
}

// A zip of stored (uncompressed) files, names in UTF-8: what "Download all" gives.
async function zip(entries) {
  const [time, date] = dosTimeAndDate(new Date());
  const parts = [];
  const central = [];
  let offset = 0;
  const enc = new TextEncoder();
  for (const entry of entries) {
    const name = enc.encode(entry.name);
    const crc = await crcOf(entry.blob);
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
      postMessage({ id: job.id, kind: 'zip', blob: await zip(job.entries) });
      return;
    }
    const result = await rewrite(job.blob, job.options, (fraction) => {
      postMessage({ id: job.id, kind: 'progress', fraction });
    });
    postMessage({ id: job.id, kind: 'done', ...result });
  } catch (error) {
    postMessage({ id: job.id, kind: 'failed', reason: String(error.message ?? error) });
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
    });
  }
  postMessage({ kind: 'modes', modes });
});
