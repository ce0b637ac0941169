#!/usr/bin/env bash
# Unwrap's speed against mode 3 (--line-break any) on real documents, the corpus of the
# measures (bench/unwrap/measure.sh makes it) concatenated and repeated to 40 MiB, and on
# 64 MiB of the generated typical text (bench/gentext.cpp); each mode run on it as one file,
# the processor time (user + system) of the best of five.
#   bash bench/unwrap/speed.sh [KELVANE_CLI]
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=${1:-build/src/kelvane-cli}
root=build-measures/unwrap
[ -d "$root/pairs" ] || bash bench/unwrap/measure.sh "$cli" >/dev/null
work=$root/speed
mkdir -p "$work/out"
python3 - "$root/pairs" "$work/real.txt" <<'PY'
import pathlib, sys
texts = b''.join(p.read_bytes() for p in sorted(pathlib.Path(sys.argv[1]).glob('*/*.in')))
size = 40 << 20
pathlib.Path(sys.argv[2]).write_bytes((texts * (size // len(texts) + 1))[:size])
PY
# The least processor time (user + system, in microseconds' resolution) of five runs.
best() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
least = None
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    spent = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    least = spent if least is None else min(least, spent)
print(f'{least:.4f}')
PY
}
gen=build/bench/kelvane-gentext
[ -x "$gen" ] || bash scripts/build.sh -DKELVANE_BUILD_BENCH=ON >/dev/null
[ -f "$work/typical.txt" ] || "$gen" typical 64 "$work/typical.txt"
for text in "40 MiB of real documents:real" "64 MiB of typical text:typical"; do
  file=$work/${text#*:}.txt
  three=$(best "$cli" -m 3 --line-break any -o "$work/out" "$file")
  unwrap=$(best "$cli" -m unwrap -o "$work/out" "$file")
  echo "${text%:*}: mode 3 ${three} s, unwrap ${unwrap} s of processor time," \
    "unwrap $(awk "BEGIN{printf \"%.1f\", $unwrap / $three}") times mode 3"
done
