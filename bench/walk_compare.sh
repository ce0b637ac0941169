#!/usr/bin/env bash
# The folder walk with file listing against find, on a generated tree of 100,000 files in
# 5,000 folders (hyperfine, warm cache), and adding 100,000 entries to the shown list.
# The tree goes to $KELVANE_BENCH_DIR (default bench/out).
source "$(dirname "$0")/common.sh"
tree="$work/tree-5000-100000"
[ -d "$tree" ] || build/bench/kelvane-gentree "$tree" 5000 100000

echo "== files found: find $(find "$tree" -type f | wc -l), kelvane-walk $(build/bench/kelvane-walk "$tree")"
echo "== walk and list 100,000 files in 5,000 folders against find"
# The window's drop tests every listed file again; kelvane-cli (--cli) does not.
hyperfine --warmup 3 --runs 15 --style basic \
  -n "find -type f" "find '$tree' -type f > /dev/null" \
  -n "kelvane-walk: a dropped folder" "build/bench/kelvane-walk '$tree' > /dev/null" \
  -n "kelvane-walk --cli: a kelvane-cli FOLDER" "build/bench/kelvane-walk --cli '$tree' > /dev/null" \
  -n "kelvane-walk --cli *.txt" "build/bench/kelvane-walk --cli '$tree' '*.txt' > /dev/null"

echo "== 100,000 entries added to the shown list (offscreen)"
build/bench/list_bench
