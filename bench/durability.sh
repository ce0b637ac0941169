#!/usr/bin/env bash
# What it costs that every output is on disk before it takes its name: kelvane-cli over
# 10,000 files of 4 KiB (each one changed, into an empty folder) and over one 256 MiB file,
# and, when given, an earlier kelvane-cli that left outputs to the system's own writing
# (measured with and without a sync after it, which is the writing it left undone). Then
# build/bench/durability_bench on the same disk: each output flushed alone against in
# batches. Medians of hyperfine, warm page cache. Files go to $KELVANE_BENCH_DIR (default
# bench/out): the disk measured is that folder's.
# Usage: bash bench/durability.sh [EARLIER_KELVANE_CLI]
source "$(dirname "$0")/common.sh"
earlier=${1:-}
small=$work/small-4k
[ -d "$small" ] || build/bench/batch_bench --make 10000 4096 "$small" "$work/out" >/dev/null
big=$work/typical-256.txt
[ -f "$big" ] || build/bench/kelvane-gentext typical 256 "$big"

runs=(-n "this kelvane-cli, 10,000 x 4 KiB" "'$cli' -q -m 1 -o '$work/out' '$small'"
  -n "this kelvane-cli, 256 MiB" "'$cli' -q -m 1 -o '$work/out' '$big'")
if [ -n "$earlier" ]; then
  runs+=(-n "earlier, 10,000 x 4 KiB" "'$earlier' -q -m 1 -o '$work/out' '$small'"
    -n "earlier + sync, 10,000 x 4 KiB" "'$earlier' -q -m 1 -o '$work/out' '$small'; sync"
    -n "earlier, 256 MiB" "'$earlier' -q -m 1 -o '$work/out' '$big'"
    -n "earlier + sync, 256 MiB" "'$earlier' -q -m 1 -o '$work/out' '$big'; sync")
fi
hyperfine --warmup 1 --runs 7 --style basic --export-json "$work/durability.json" \
  --prepare "rm -rf '$work/out' && mkdir -p '$work/out' && sync" "${runs[@]}" >/dev/null
while IFS=$'\t' read -r seconds name; do
  printf "  %-34s %8.0f ms\n" "$name" "$(awk -v s="$seconds" 'BEGIN { print s * 1000 }')"
done < <(medians "$work/durability.json")
echo
build/bench/durability_bench "$work/durability"
