#!/usr/bin/env bash
# Whole-process figures for kelvane-cli, side by side in one run:
#   1. time on a 256 MiB typical text against cat, perl and sed (hyperfine);
#   2. time per byte on a 256 MiB deep-nesting text against the typical one, mode 2;
#   3. peak resident memory on a 1 GiB typical text, every mode.
# Texts and outputs go to $KELVANE_BENCH_DIR (default bench/out, about 3.5 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null

work=${KELVANE_BENCH_DIR:-bench/out}
mkdir -p "$work/out"
cli=build/src/kelvane-cli
gen=build/bench/kelvane-gentext
typical="$work/typical-256.txt"
nested="$work/nested-256.txt"
big="$work/typical-1024.txt"
[ -f "$typical" ] || "$gen" typical 256 "$typical"
[ -f "$nested" ] || "$gen" nested 256 "$nested"
[ -f "$big" ] || "$gen" typical 1024 "$big"
export LC_ALL=C

echo "== 256 MiB typical text: kelvane-cli against cat, perl and sed"
hyperfine --warmup 2 --runs 10 --style basic \
  -n "cat" "cat '$typical' > '$work/cat.out'" \
  -n "kelvane-cli --mode 1" "'$cli' --mode 1 --output '$work/out' '$typical'" \
  -n "kelvane-cli --mode 2" "'$cli' --mode 2 --output '$work/out' '$typical'" \
  -n "kelvane-cli --mode 3" "'$cli' --mode 3 --output '$work/out' '$typical'" \
  -n "perl -0777" "perl -0777 -pe 's/\r\n/ /g' '$typical' > '$work/perl.out'" \
  -n "sed -z" "sed -z 's/\r\n/ /g' '$typical' > '$work/sed.out'"

echo
echo "== mode 2, 256 MiB: deep CR/LF nestings against typical text"
hyperfine --warmup 2 --runs 10 --style basic \
  -n "typical" "'$cli' --mode 2 --output '$work/out' '$typical'" \
  -n "nested" "'$cli' --mode 2 --output '$work/out' '$nested'"

echo
echo "== peak resident memory, 1 GiB typical text"
for mode in 1 2 3; do
  /usr/bin/time -f "mode $mode: %M KiB peak, %e s" "$cli" --mode "$mode" --output "$work/out" "$big" >/dev/null
done
rm -f "$work/out/typical-1024.txt"
