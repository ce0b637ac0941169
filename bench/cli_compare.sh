#!/usr/bin/env bash
# kelvane-cli's options, whole-process, medians of hyperfine runs with a warm page cache:
#   1. the filter (standard input to standard output) against cat, 256 MiB, modes 1 and 3,
#      and from a pipe against cat from the same pipe;
#   2. --jobs 2 against --jobs 1 on 10,000 files of 4 KiB;
#   3. --line-break any and --encoding auto (on the same text as UTF-16) against the
#      default, per byte, 128 MiB of typical text.
# Texts go to $KELVANE_BENCH_DIR (default bench/out).
source "$(dirname "$0")/common.sh"
typical="$work/typical-256.txt"
[ -f "$typical" ] || build/bench/kelvane-gentext typical 256 "$typical"

echo "== the filter against cat, 256 MiB"
hyperfine --warmup 2 --runs 10 --style basic --export-json "$work/filter.json" \
  -n "cat" "cat < '$typical' > '$work/cat.out'" \
  -n "filter, mode 1" "'$cli' --mode 1 - < '$typical' > '$work/filter.out'" \
  -n "filter, mode 3" "'$cli' --mode 3 - < '$typical' > '$work/filter.out'" \
  -n "cat, from a pipe" "cat '$typical' | cat > '$work/cat.out'" \
  -n "filter, mode 1, from a pipe" "cat '$typical' | '$cli' --mode 1 - > '$work/filter.out'" >/dev/null
# From a pipe, against cat from the same pipe.
medians "$work/filter.json" | awk -F'\t' '{
    if (NR == 1 || $2 ~ /^cat/) base = $1
    printf "  %-30s %7.1f ms  %.2f times %s\n", $2, $1 * 1000, $1 / base, ($2 ~ /pipe/) ? "cat from a pipe" : "cat"
  }'

# --jobs 2 against --jobs 1 on the files below $2, written afresh into $3 each run.
compare_jobs() {  # NAME FOLDER OUTPUT
  hyperfine --warmup 1 --runs 5 --style basic --export-json "$work/$1.json" \
    --prepare "rm -rf '$3' && mkdir -p '$3'" \
    -n "jobs 1" "'$cli' --jobs 1 --output '$3' '$2'" \
    -n "jobs 2" "'$cli' --jobs 2 --output '$3' '$2'" >/dev/null
  medians "$work/$1.json" | awk -F'\t' '{ t[NR] = $1; printf "  %-10s %7.1f ms\n", $2, $1 * 1000 }
    END { printf "  --jobs 2 is %.2f times as fast\n", t[1] / t[2] }'
}

echo
echo "== --jobs 2 against --jobs 1, 10,000 files of 4 KiB"
small="$work/small-10000"
[ -d "$small" ] || build/bench/batch_bench --make 10000 4096 "$small" "$work/out" >/dev/null
compare_jobs jobs "$small" "$work/jobs-out"

echo
echo "== --jobs 2 against --jobs 1, 4 files of 64 MiB"
large="$work/large-4"
if [ ! -d "$large" ]; then
  mkdir -p "$large"
  for i in 1 2 3 4; do build/bench/kelvane-gentext typical 64 "$large/text-$i.txt"; done
fi
compare_jobs jobs-large "$large" "$work/jobs-large-out"

echo
echo "== --line-break any and --encoding auto against the default, per byte, 128 MiB of text"
text="$work/typical-128.txt"
utf16="$work/typical-128-utf16.txt"
[ -f "$text" ] || build/bench/kelvane-gentext typical 128 "$text"
[ -f "$utf16" ] || { printf '\xff\xfe'; iconv -f latin1 -t UTF-16LE "$text"; } >"$utf16"
hyperfine --warmup 2 --runs 8 --style basic --export-json "$work/options.json" \
  -n "default" "'$cli' --mode 3 --output '$work/out' '$text'" \
  -n "line-break any" "'$cli' --mode 3 --line-break any --output '$work/out' '$text'" \
  -n "encoding auto (UTF-16)" "'$cli' --mode 3 --encoding auto --output '$work/out' '$utf16'" \
  -n "encoding auto, line-break any (UTF-16)" \
     "'$cli' --mode 3 --encoding auto --line-break any --output '$work/out' '$utf16'" >/dev/null
# Per byte of text: the UTF-16 file has two bytes per character, so its time is per character.
medians "$work/options.json" | awk -F'\t' '{ if (NR == 1) base = $1; printf "  %-42s %7.1f ms  %.2f times the default per character\n", $2, $1 * 1000, $1 / base }'
