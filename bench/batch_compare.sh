#!/usr/bin/env bash
# Start Removing in the window (offscreen) against kelvane-cli on the same 10,000 files of
# 4 KiB, mode 1, whole processes side by side (hyperfine). The files go to
# $KELVANE_BENCH_DIR (default bench/out).
source "$(dirname "$0")/common.sh"
in="$work/small-10000"
[ -d "$in" ] || build/bench/batch_bench --make 10000 4096 "$in" "$work/batch-out"
mkdir -p "$work/batch-out" "$work/cli-out"
export LC_ALL=C QT_QPA_PLATFORM=offscreen

echo "== 10,000 files of 4 KiB, mode 1: the window's Start Removing against kelvane-cli"
hyperfine --warmup 2 --runs 10 --style basic \
  -n "kelvane-cli" "build/src/kelvane-cli --mode 1 --output '$work/cli-out' '$in'" \
  -n "window (offscreen)" "build/bench/batch_bench '$in' '$work/batch-out'"
echo "== the window's run alone, without starting the program"
build/bench/batch_bench "$in" "$work/batch-out"
