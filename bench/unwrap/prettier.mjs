// Markdown wrapped by prettier (--prose-wrap always, 80 columns) and the same unwrapped
// (never): the pairs of the prettier family. node prettier.mjs LISTING OUT, where each line
// of LISTING is a source path, a tab and a name.
import fs from 'node:fs';
import zlib from 'node:zlib';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const prettier = require('prettier');
const [listing, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
for (const line of fs.readFileSync(listing, 'utf8').split('\n')) {
  if (!line) continue;
  const [source, name] = line.split('\t');
  let data = fs.readFileSync(source);
  if (source.endsWith('.gz')) data = zlib.gunzipSync(data);
  const text = data.toString('utf8');
  try {
    const format = (proseWrap) => prettier.format(text, { parser: 'markdown', proseWrap });
    const wrapped = await format('always');
    const truth = await format('never');
    fs.writeFileSync(path.join(out, name.replace(/\.(md|markdown)$/i, '') + '.md.in'), wrapped);
    fs.writeFileSync(path.join(out, name.replace(/\.(md|markdown)$/i, '') + '.md.truth'), truth);
  } catch (error) {
    console.error(`prettier: left out ${source}: ${String(error).slice(0, 200)}`);
  }
}
