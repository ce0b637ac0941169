#!/usr/bin/env python3
"""Scores unwrap's outputs against the truth of each pair.

    score.py PAIRS OUT AGAIN [--json FILE]

PAIRS holds NAME.in and NAME.truth, OUT the output of unwrap for each NAME.in and AGAIN
the output of unwrap run on OUT (idempotence). A break of the input (a gap between two
characters that are not white space, with one or more line breaks in it) is right when the
output keeps a break there exactly where the truth has one. Characters are aligned without
white space, hyphens and '>' (a join drops a hyphen or a quote's prefix), in compatibility
form with quotes made plain; where a formatter's text differs from the truth's (a PDF's
running heads), GNU diff aligns them, and a break beside text the truth lacks is right when
kept. The mechanical checks: no other character lost or moved, no new double or trailing
spaces, the second run changes nothing.
"""
import json
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

BREAKS = '\n\r\f\v\x85\u2028\u2029'
DROPPED = set('-\u2010\u00ad\u2011>\u2212')
PLAIN = str.maketrans({'\u2018': "'", '\u2019': "'", '\u201a': "'", '\u201b': "'",
                       '\u201c': '"', '\u201d': '"', '\u201e': '"', '\u00a0': ' '})


def decode(data):
    return data.decode('utf-8', errors='replace')


def keyed(text):
    """The characters that align, each with the number of breaks in the gap before it."""
    chars, gaps = [], []
    breaks = 0
    for c in unicodedata.normalize('NFKC', text.translate(PLAIN)):
        if c in BREAKS:
            breaks += c != '\r' or True
            continue
        if c.isspace() or c in DROPPED or unicodedata.category(c) in ('Cf', 'Cc'):
            continue
        chars.append(c)
        gaps.append(breaks)
        breaks = 0
    return chars, gaps


def crlf_fixed(text):
    return text.replace('\r\n', '\n')


def align(a, b):
    """For each index of a, the index of b it matches, or None (GNU diff, a character a
    line)."""
    if a == b:
        return list(range(len(a)))
    with tempfile.TemporaryDirectory() as folder:
        fa, fb = Path(folder) / 'a', Path(folder) / 'b'
        fa.write_text(''.join(c + '\n' for c in a))
        fb.write_text(''.join(c + '\n' for c in b))
        diff = subprocess.run(['diff', '--minimal', str(fa), str(fb)], capture_output=True,
                              text=True).stdout
    mapping = [None] * len(a)
    ia = ib = 0

    def span(s):
        first, _, last = s.partition(',')
        return int(first), int(last or first)

    for line in diff.splitlines():
        if not line or line[0] in '<>-':
            continue
        for op in 'acd':
            if op in line:
                left, right = line.split(op)
                break
        l1, l2 = span(left)
        r1, r2 = span(right)
        # Lines before the hunk match one to one.
        stop_a = l1 if op == 'a' else l1 - 1
        while ia < stop_a:
            mapping[ia] = ib
            ia += 1
            ib += 1
        if op == 'a':
            ib = r2
        elif op == 'd':
            ia = l2
            ib = r1
        else:
            ia, ib = l2, r2
    while ia < len(a):
        mapping[ia] = ib
        ia += 1
        ib += 1
    return mapping


def spaces(text):
    lines = crlf_fixed(text).split('\n')
    double = sum(line.strip(' \t').count('  ') for line in lines)
    trailing = sum(1 for line in lines if line != line.rstrip(' \t'))
    return double, trailing


def score(pair_in, truth_path, out_path, again_path):
    source = crlf_fixed(decode(pair_in.read_bytes()))
    truth = crlf_fixed(decode(truth_path.read_bytes()))
    output = crlf_fixed(decode(out_path.read_bytes())) if out_path.exists() else ''
    again = crlf_fixed(decode(again_path.read_bytes())) if again_path.exists() else ''
    chars_in, gaps_in = keyed(source)
    chars_truth, gaps_truth = keyed(truth)
    chars_out, gaps_out = keyed(output)
    result = {'breaks': 0, 'right': 0, 'unaligned': 0, 'lost': chars_in != chars_out,
              'idempotent': output == again, 'wrong': []}
    if result['lost']:
        return result
    mapping = align(chars_in, chars_truth)
    for i in range(1, len(chars_in)):
        if gaps_in[i] == 0:
            continue
        result['breaks'] += 1
        t0, t1 = mapping[i - 1], mapping[i]
        if t0 is None or t1 is None or t1 <= t0:
            expected = True
            result['unaligned'] += 1
        else:
            expected = any(gaps_truth[t] for t in range(t0 + 1, t1 + 1))
        kept = gaps_out[i] > 0
        if kept == expected:
            result['right'] += 1
        elif len(result['wrong']) < 400:
            context = ''.join(chars_in[max(0, i - 12):i]) + ('|' if expected else '+') + \
                      ''.join(chars_in[i:i + 12])
            result['wrong'].append(context)
    d_in, t_in = spaces(source)
    d_out, t_out = spaces(output)
    result['new_double'] = max(0, d_out - d_in)
    result['new_trailing'] = max(0, t_out - t_in)
    return result


def main():
    pairs, out, again = (Path(a) for a in sys.argv[1:4])
    report = {}
    for pair_in in sorted(pairs.glob('*.in')):
        name = pair_in.name
        report[name[:-3]] = score(pair_in, pair_in.with_suffix('.truth'), out / name,
                                  again / name)
    totals = {
        'documents': len(report),
        'fully_right': sum(1 for r in report.values()
                           if not r['lost'] and r['right'] == r['breaks']),
        'breaks': sum(r['breaks'] for r in report.values()),
        'right': sum(r['right'] for r in report.values()),
        'lost': sum(1 for r in report.values() if r['lost']),
        'not_idempotent': sum(1 for r in report.values() if not r['idempotent']),
        'new_double': sum(r.get('new_double', 0) for r in report.values()),
        'new_trailing': sum(r.get('new_trailing', 0) for r in report.values()),
    }
    if '--json' in sys.argv:
        Path(sys.argv[sys.argv.index('--json') + 1]).write_text(
            json.dumps({'totals': totals, 'documents': report}, indent=1, ensure_ascii=False))
    share = 100.0 * totals['right'] / max(1, totals['breaks'])
    print(f"{pairs.name}: {totals['fully_right']}/{totals['documents']} documents fully right, "
          f"{share:.1f} % of {totals['breaks']} breaks right, {totals['lost']} lost text, "
          f"{totals['not_idempotent']} not idempotent, {totals['new_double']} new double "
          f"spaces, {totals['new_trailing']} new trailing", file=sys.stderr)
    print(json.dumps({'family': pairs.name, 'share': round(share, 2), **totals}))


if __name__ == '__main__':
    main()
