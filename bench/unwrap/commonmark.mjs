// The CommonMark specification's examples, unwrapped: does each render the same?
//   node commonmark.mjs write DIR          each example's Markdown as DIR/example-NNN.md
//   node commonmark.mjs compare DIR OUT    renders DIR's and OUT's files, counts the same
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.NODE_PATH, 'x.js'));
const commonmark = require('commonmark');
const spec = require('commonmark-spec');
const [command, dir, out] = process.argv.slice(2);
const name = (test) => `example-${String(test.number).padStart(3, '0')}.md`;
// A soft break is white space wherever it falls, so it renders as a space: a join that puts
// one there renders the same.
const render = (text) =>
  new commonmark.HtmlRenderer({ softbreak: ' ' }).render(new commonmark.Parser().parse(text));

if (command === 'write') {
  fs.mkdirSync(dir, { recursive: true });
  for (const test of spec.tests) fs.writeFileSync(path.join(dir, name(test)), test.markdown);
} else {
  const differ = [];
  for (const test of spec.tests) {
    const before = fs.readFileSync(path.join(dir, name(test)), 'utf8');
    const after = fs.readFileSync(path.join(out, name(test)), 'utf8');
    if (render(before) !== render(after)) differ.push(`${test.number} (${test.section})`);
  }
  const same = spec.tests.length - differ.length;
  console.log(`commonmark: ${same}/${spec.tests.length} examples render the same`);
  if (differ.length) console.log(`  differ: ${differ.join(', ')}`);
  console.log(JSON.stringify({ family: 'commonmark', same, examples: spec.tests.length }));
}
