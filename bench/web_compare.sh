#!/usr/bin/env bash
# Kelvane for the web against kelvane-cli on 64 MiB of typical text, per mode: the page end
# to end in headless Chromium (the file from the picker to its download ready), opened from
# disk (outputs kept as Blobs) and hosted (outputs in the page's storage), beside
# `kelvane-cli --mode M - < file > out`, and the engine alone in a Chromium worker, the text
# in memory (bench/web_engine_bench.mjs), beside the same engine natively
# (bench/web_rewrite_bench.cpp), each the median of five runs; then the page against what the
# browser itself takes for the same file in the same run (bench/web_browser_floor.mjs:
# reading it in a worker, and keeping its bytes as a Blob from disk or writing them to the
# page's storage hosted), and a thousand small files (bench/web_many_bench.mjs).
source "$(dirname "$0")/common.sh"
bash scripts/build-web.sh >/dev/null
modules=${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-web-node
[ -d "$modules/node_modules/puppeteer-core" ] || bash scripts/test-web-page.sh >/dev/null
text="$work/typical-64.txt"
[ -f "$text" ] || build/bench/kelvane-gentext typical 64 "$text"
floor=$(KELVANE_NODE_MODULES="$modules/node_modules" node bench/web_browser_floor.mjs "$text")
ms() { awk -v w="$1" '$1 == w { print $2 }' <<<"$floor"; }
disk_floor=$(( $(ms streamChunks) + $(ms blob) ))
hosted_floor=$(( $(ms streamChunks) + $(ms storage) ))
declare -A page_disk page_hosted worker_of
printf "%-5s %8s %8s %8s %8s %8s   %10s %10s %6s\n" mode "disk, s" "hosted" "cli, s" "ratio" "ratio" \
  "worker, ms" "native" ratio
for mode in 1 2 3 4 5; do
  hyperfine -N -w 2 -r 5 --export-json "$work/web-cli.json" \
    "bash -c \"'$cli' --mode $mode - < '$text' > '$work/out/web-filter.out'\"" >/dev/null
  cli_s=$(medians "$work/web-cli.json" | cut -f1)
  read -r page_s _ < <(KELVANE_NODE_MODULES="$modules/node_modules" \
    node bench/web_page_bench.mjs build-web/kelvane.html "$text" "$mode" disk)
  read -r hosted_s _ < <(KELVANE_NODE_MODULES="$modules/node_modules" \
    node bench/web_page_bench.mjs build-web/kelvane.html "$text" "$mode" hosted)
  worker_ms=$(KELVANE_NODE_MODULES="$modules/node_modules" \
    node bench/web_engine_bench.mjs build-web/kelvane-engine.js "$text" "$mode")
  native_ms=$(build/bench/web_rewrite_bench "$text" "$mode" 2>/dev/null)
  page_disk[$mode]=$page_s
  page_hosted[$mode]=$hosted_s
  worker_of[$mode]=$worker_ms
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
  printf "%-5s %8.3f %8.3f %8.3f %8.2f %8.2f   %10.1f %10.1f %6.2f\n" "$mode" "$page_s" "$hosted_s" \
    "$cli_s" "$(ratio "$page_s" "$cli_s")" "$(ratio "$hosted_s" "$cli_s")" "$worker_ms" "$native_ms" \
    "$(awk -v a="$worker_ms" -v b="$native_ms" 'BEGIN { print a / b }')"
done
echo "what the browser itself takes for the same file (bench/web_browser_floor.mjs):"
echo "$floor"
echo "the page against it (from disk: reading and a Blob, $disk_floor ms; hosted: reading and the"
echo "page's storage, $hosted_floor ms), and against it with the engine's own time in the worker:"
for mode in 1 2 3 4 5; do
  awk -v m="$mode" -v d="${page_disk[$mode]}" -v h="${page_hosted[$mode]}" -v w="${worker_of[$mode]}" \
    -v df="$disk_floor" -v hf="$hosted_floor" 'BEGIN {
      printf "mode %s: from disk %.2f times, hosted %.2f times; with the engine %.2f and %.2f times\n",
        m, d * 1000 / df, h * 1000 / hf, d * 1000 / (df + w), h * 1000 / (hf + w) }'
done
for where in disk hosted; do
  read -r per_file per_second < <(KELVANE_NODE_MODULES="$modules/node_modules" \
    node bench/web_many_bench.mjs build-web/kelvane.html "$work/web-many" 1000 "$where")
  echo "1,000 small files in mode 3, $where: $per_file ms a file, $per_second files a second"
done
