#!/usr/bin/env bash
# Whole-process figures for kelvane-cli, side by side in one run, medians of hyperfine runs
# with a warm page cache:
#   1. 256 MiB of typical text in each mode against cat (which copies inside the kernel);
#   2. 256 MiB that no mode changes (LF line breaks) against cat;
#   3. time per byte of the worst texts for mode 2 against typical text, 64 MiB each;
#   4. peak resident memory on 1 GiB of the deepest nesting (CR CR LF repeated) and of a
#      random CR/LF mix, mode 2.
# Texts and outputs go to $KELVANE_BENCH_DIR (default bench/out, about 3 GiB at the peak).
source "$(dirname "$0")/common.sh"
gen=build/bench/kelvane-gentext
text() {  # KIND MIB: the path of that text, written once
  local path="$work/$1-$2.txt"
  [ -f "$path" ] || "$gen" "$1" "$2" "$path"
  echo "$path"
}

typical=$(text typical 256)
lf=$(text lf-only 256)
echo "== 256 MiB typical text, and 256 MiB that no mode changes, against cat"
hyperfine --warmup 3 --runs 15 --style basic --export-json "$work/io.json" \
  -n "cat" "cat '$typical' > '$work/cat.out'" \
  -n "mode 1" "'$cli' --mode 1 --output '$work/out' '$typical'" \
  -n "mode 2" "'$cli' --mode 2 --output '$work/out' '$typical'" \
  -n "mode 3" "'$cli' --mode 3 --output '$work/out' '$typical'" \
  -n "cat, unchanged text" "cat '$lf' > '$work/cat.out'" \
  -n "mode 1, unchanged text" "'$cli' --mode 1 --output '$work/out' '$lf'" >/dev/null
medians "$work/io.json" | awk '
  { t[$2" "$3" "$4" "$5] = $1; order[n++] = $2" "$3" "$4" "$5 }
  END {
    for (i = 0; i < n; i++) {
      k = order[i]; base = (k ~ /unchanged/) ? t["cat, unchanged text "] : t["cat   "]
      printf "  %-26s %7.1f ms  %.2f times cat\n", k, t[k] * 1000, t[k] / base
    }
  }'

echo
echo "== mode 2, 64 MiB each: time per byte against typical text"
runs=()
for kind in typical nested alternating crcrlf crcrcrlf mix; do
  runs+=(-n "$kind" "'$cli' --mode 2 --output '$work/out' '$(text "$kind" 64)'")
done
hyperfine --warmup 1 --runs 5 --style basic --export-json "$work/worst.json" "${runs[@]}" >/dev/null
medians "$work/worst.json" | awk '
  { t[$2] = $1; order[n++] = $2 }
  END { for (i = 0; i < n; i++) printf "  %-12s %7.1f ms  %5.2f ns per byte  %.1f times typical\n",
          order[i], t[order[i]] * 1000, t[order[i]] * 1e9 / 67108864, t[order[i]] / t["typical"] }'

echo
echo "== peak resident memory, mode 2, 1 GiB"
for kind in crcrlf mix; do
  path=$(text "$kind" 1024)
  /usr/bin/time -f "  $kind: %M KiB peak, %e s" "$cli" --mode 2 --output "$work/out" "$path" >/dev/null
  rm -f "$path" "$work/out/$(basename "$path")"
done
