#!/usr/bin/env python3
"""Makes the unwrap measures' corpus: pairs of a wrapped text and its unwrapped truth, made
by real formatters from documents that Debian packages ship, into OUT/FAMILY/NAME.in and
OUT/FAMILY/NAME.truth. The documents are chosen by sorted path, a few per package, so the
same packages give the same corpus. KELVANE_UNWRAP_SAMPLE=N (0 unless set) chooses other
documents of the same packages: the next few of each package, other man pages; a sample the
rules were not written against.

    corpus.py OUT [FAMILY...]     families: pandoc man pdf prettier (commonmark: commonmark.mjs)
"""
import gzip
import os
import re
import subprocess
import sys
from pathlib import Path

DOC = Path('/usr/share/doc')
MAN = Path('/usr/share/man')
SAMPLE = int(os.environ.get('KELVANE_UNWRAP_SAMPLE', '0'))
NODE = Path(os.environ.get('KELVANE_UNWRAP_NODE',
                           Path.home() / '.cache' / 'kelvane-unwrap-node'))


def read(path):
    data = path.read_bytes()
    if path.suffix == '.gz':
        data = gzip.decompress(data)
    return data


def package_of(path, root):
    return path.relative_to(root).parts[0]


def pick(paths, root, per_package, total, low=1500, high=300_000):
    """A few documents of each package, of a size worth measuring, spread over packages."""
    by_package = {}
    for path in sorted(paths):
        try:
            size = len(read(path))
        except (OSError, EOFError, gzip.BadGzipFile):
            continue
        if low <= size <= high:
            by_package.setdefault(package_of(path, root), []).append(path)
    chosen = []
    # Round-robin over packages, so that no package fills the family.
    for round_ in range(SAMPLE * per_package, (SAMPLE + 1) * per_package):
        for package in sorted(by_package):
            if round_ < len(by_package[package]) and len(chosen) < total:
                chosen.append(by_package[package][round_])
    return chosen


def name_of(path, root):
    stem = str(path.relative_to(root)).replace('/', '--')
    for suffix in ('.gz',):
        stem = stem.removesuffix(suffix)
    return stem


def run(command, data=None, env=None):
    result = subprocess.run(command, input=data, capture_output=True, env=env, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f'{command[0]} failed: {result.stderr[:300]!r}')
    return result.stdout


def write_pair(out, family, name, wrapped, truth, suffix='.txt'):
    folder = out / family
    folder.mkdir(parents=True, exist_ok=True)
    if not wrapped.strip() or not truth.strip():
        return False
    (folder / (name + suffix + '.in')).write_bytes(wrapped)
    (folder / (name + suffix + '.truth')).write_bytes(truth)
    return True


def markdown_sources():
    paths = [p for p in DOC.rglob('*') if p.is_file() and
             p.name.lower().endswith(('.md', '.md.gz', '.markdown', '.markdown.gz'))]
    return pick(paths, DOC, 3, 50)


def html_sources():
    paths = [p for p in DOC.rglob('*') if p.is_file() and p.name.endswith(('.html', '.html.gz'))]
    return pick(paths, DOC, 4, 40, low=3000, high=200_000)


def pandoc(out):
    count = 0
    for source, form in [(p, 'gfm') for p in markdown_sources()] + \
                        [(p, 'html') for p in html_sources()]:
        data = read(source)
        try:
            common = ['pandoc', '-f', form, '-t', 'plain', '--columns=72']
            wrapped = run(common + ['--wrap=auto'], data)
            # Tables are laid out for the width in both: the wrapped table is the truth.
            truth = run(common + ['--wrap=none'], data)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            print(f'pandoc: left out {source}: {error}', file=sys.stderr)
            continue
        count += write_pair(out, 'pandoc', form + '--' + name_of(source, DOC), wrapped, truth)
    return count


def man_sources(language, total):
    root = MAN / language if language else MAN
    paths = []
    for section in ('man1', 'man2', 'man3', 'man5', 'man7', 'man8'):
        folder = root / section
        if folder.is_dir():
            paths += [p for p in folder.iterdir() if p.is_file() and not p.is_symlink()]
    paths.sort()
    # One page of each family of names (git-*, gcloud_*), then every k-th of those: many
    # packages, many sections.
    families = {}
    for path in paths:
        families.setdefault(re.split(r'[-_.:]', path.name)[0], path)
    sized = [p for p in sorted(families.values())
             if 2500 <= len(read(p)) <= 120_000 and b'.so ' not in read(p)[:200]]
    step = max(1, len(sized) // total)
    return sized[(SAMPLE * max(1, step // 2)) % step::step][:total]


def render_man(path, width):
    env = dict(os.environ, LANG='C.UTF-8', LC_ALL='C.UTF-8', MANWIDTH=str(width),
               MAN_KEEP_FORMATTING='', MANOPT='')
    text = run(['man', '-l', '-P', 'cat', str(path)], env=env)
    return run(['col', '-b'], text, env=env)


def man(out):
    count = 0
    for language, total in (('', 40), ('de', 15), ('ja', 15), ('zh_CN', 15)):
        for path in man_sources(language, total):
            try:
                wrapped = render_man(path, 72)
                # Too wide to wrap: no line wraps and nothing is hyphenated.
                truth = render_man(path, 10000)
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                print(f'man: left out {path}: {error}', file=sys.stderr)
                continue
            name = (language or 'en') + '--' + path.name.removesuffix('.gz')
            count += write_pair(out, 'man', name, wrapped, truth)
    return count


def pdf(out):
    count = 0
    for path in man_sources('', 25):
        source = read(path)
        try:
            document = run(['groff', '-man', '-Tpdf', '-P-pletter'], source)
            wrapped = run(['pdftotext', '-enc', 'UTF-8', '-', '-'], document)
            # The same set on a page too wide to wrap a line, nothing hyphenated, read back
            # the same way: a table comes out as the wrapped one does.
            wide = run(['groff', '-man', '-Tpdf', '-rLL=50i', '-rHY=0', '-P-p11i,52i'], source)
            truth = run(['pdftotext', '-enc', 'UTF-8', '-', '-'], wide)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            print(f'pdf: left out {path}: {error}', file=sys.stderr)
            continue
        count += write_pair(out, 'pdf', path.name.removesuffix('.gz'), wrapped, truth)
    return count


def prettier(out):
    sources = markdown_sources()
    listing = out / 'prettier-sources.txt'
    out.mkdir(parents=True, exist_ok=True)
    listing.write_text(''.join(f'{p}\t{name_of(p, DOC)}\n' for p in sources))
    script = Path(__file__).with_name('prettier.mjs')
    run(['node', str(script), str(listing), str(out / 'prettier')],
        env=dict(os.environ, NODE_PATH=str(NODE / 'node_modules')))
    return len(list((out / 'prettier').glob('*.in')))


FAMILIES = {'pandoc': pandoc, 'man': man, 'pdf': pdf, 'prettier': prettier}

if __name__ == '__main__':
    out = Path(sys.argv[1])
    for family in [f for f in sys.argv[2:] if f] or FAMILIES:
        print(f'{family}: {FAMILIES[family](out)} documents')
