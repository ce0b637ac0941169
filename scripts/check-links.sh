#!/usr/bin/env bash
# Every relative link in README.md, docs/ and bench/README.md leads to a file that exists, and a link to a
# heading (FILE#anchor) to a heading of that file, as GitHub makes its anchors.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - README.md docs/*.md bench/README.md <<'PY'
import os, re, sys
def anchors(path):
    found = set()
    in_code = False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            in_code = not in_code
        m = None if in_code else re.match(r'#+\s+(.*)', line)
        if m:
            slug = re.sub(r'[^\w\- ]', '', m.group(1).strip().lower()).replace(' ', '-')
            found.add(slug)
    return found
bad = []
count = 0
for doc in sys.argv[1:]:
    text = open(doc, encoding='utf-8').read()
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'[a-z]+:', target):
            continue
        count += 1
        path, _, anchor = target.partition('#')
        full = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
        if not os.path.exists(full):
            bad.append(f'{doc}: {target}: no such file')
        elif anchor and full.endswith('.md') and anchor not in anchors(full):
            bad.append(f'{doc}: {target}: no such heading')
for b in bad:
    print(f'links: {b}')
print(f'links: {count} relative links in {len(sys.argv) - 1} files, {len(bad)} broken')
sys.exit(1 if bad else 0)
PY
