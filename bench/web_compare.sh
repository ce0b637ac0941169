#!/usr/bin/env bash
# Kelvane for the web against kelvane-cli on 64 MiB of typical text, per mode: the page end
# to end in headless Chromium (the file from the picker to its download ready) beside
# `kelvane-cli --mode M - < file > out`, and the engine alone in the page's worker beside the
# same engine natively (bench/web_rewrite_bench.cpp), each the median of five runs.
source "$(dirname "$0")/common.sh"
bash scripts/build-web.sh >/dev/null
modules=${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-web-node
[ -d "$modules/node_modules/puppeteer-core" ] || bash scripts/test-web-page.sh >/dev/null
text="$work/typical-64.txt"
[ -f "$text" ] || build/bench/kelvane-gentext typical 64 "$text"
printf "%-8s %12s %12s %8s   %14s %14s %8s\n" mode "page, s" "cli, s" ratio "worker, ms" "native, ms" ratio
for mode in 1 2 3 4 5; do
  hyperfine -N -w 2 -r 5 --export-json "$work/web-cli.json" \
    "bash -c \"'$cli' --mode $mode - < '$text' > '$work/out/web-filter.out'\"" >/dev/null
  cli_s=$(medians "$work/web-cli.json" | cut -f1)
  read -r page_s worker_ms < <(KELVANE_NODE_MODULES="$modules/node_modules" \
    node bench/web_page_bench.mjs build-web/kelvane.html "$text" "$mode")
  native_ms=$(build/bench/web_rewrite_bench "$text" "$mode" 2>/dev/null)
  printf "%-8s %12.3f %12.3f %8.2f   %14.1f %14.1f %8.2f\n" "$mode" "$page_s" "$cli_s" \
    "$(awk -v a="$page_s" -v b="$cli_s" 'BEGIN { print a / b }')" "$worker_ms" "$native_ms" \
    "$(awk -v a="$worker_ms" -v b="$native_ms" 'BEGIN { print a / b }')"
done
