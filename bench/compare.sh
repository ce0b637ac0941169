#!/usr/bin/env bash
# Whole-process figures for kelvane-cli, each measured side by side with what it is held
# against in one hyperfine run (medians, warm page cache), and printed at the end as a
# table with the goal beside each row:
#   1. 256 MiB of typical text in each mode against dd bs=256K conv=fsync (read into a
#      buffer, write it out, flush it to disk: every output is on disk before it takes its
#      name, and dd's must be too to be held against it), beside unflushed dd and cat
#      (which copies inside the kernel);
#   2. 256 MiB that no mode changes (LF line breaks) against cat with a sync of its copy;
#   3. time per byte of the worst texts for mode 2 against typical text, 64 MiB each;
#   4. unwrap (and join) against mode 3 on 64 MiB of typical text;
#   5. --jobs 2 against --jobs 1 on 10,000 files of 4 KiB;
#   6. peak resident memory, every mode over typical text and mode 2 over the worst texts,
#      1 GiB each.
# Texts and outputs go to $KELVANE_BENCH_DIR (default bench/out, about 3 GiB at the peak).
source "$(dirname "$0")/common.sh"
gen=build/bench/kelvane-gentext
text() {  # KIND MIB: the path of that text, written once
  local path="$work/$1-$2.txt"
  [ -f "$path" ] || "$gen" "$1" "$2" "$path"
  echo "$path"
}

rows=()
row() {  # WORK MEASURED GOAL MET(0/1)
  rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$([ "$4" = 1 ] && echo met || echo short)")
}
# Whether A <= B (or >= with ge), for awk's numbers.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }' && echo 1 || echo 0; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }' && echo 1 || echo 0; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

typical=$(text typical 256)
lf=$(text lf-only 256)
echo "== 256 MiB typical text in each mode against dd and cat; 256 MiB no mode changes"
hyperfine --warmup 3 --runs 15 --style basic --export-json "$work/io.json" \
  -n "cat" "cat '$typical' > '$work/cat.out'" \
  -n "dd" "dd if='$typical' of='$work/dd.out' bs=256K status=none" \
  -n "dd, flushed" "dd if='$typical' of='$work/dd.out' bs=256K conv=fsync status=none" \
  -n "cat, flushed" "cat '$lf' > '$work/cat.out' && sync '$work/cat.out'" \
  -n "mode 1" "'$cli' --mode 1 --output '$work/out' '$typical'" \
  -n "mode 2" "'$cli' --mode 2 --output '$work/out' '$typical'" \
  -n "mode 3" "'$cli' --mode 3 --output '$work/out' '$typical'" \
  -n "cat, unchanged" "cat '$lf' > '$work/cat.out'" \
  -n "unchanged" "'$cli' --mode 1 --output '$work/out' '$lf'" >/dev/null
declare -A t
while IFS=$'\t' read -r seconds name; do t[$name]=$seconds; done < <(medians "$work/io.json")
for name in cat dd "dd, flushed" "mode 1" "mode 2" "mode 3" "cat, unchanged" "cat, flushed" \
  unchanged; do
  printf "  %-16s %7.1f ms\n" "$name" "$(awk -v s="${t[$name]}" 'BEGIN { print s * 1000 }')"
done
for mode in 1 2 3; do
  r=$(ratio "${t[mode $mode]}" "${t[dd, flushed]}")
  row "mode $mode against dd bs=256K conv=fsync" \
    "$r times ($(ratio "${t[mode $mode]}" "${t[dd]}") times unflushed dd)" \
    "at most 1.1 times" "$(at_most "$r" 1.1)"
done
r=$(ratio "${t[unchanged]}" "${t[cat, flushed]}")
row "unchanged text against cat and sync" "$r times" "at most 1.3 times" "$(at_most "$r" 1.3)"

echo
echo "== mode 2, 64 MiB each: time per byte against typical text"
kinds=(typical dense nested alternating crcrlf crcrcrlf mix)
runs=()
for kind in "${kinds[@]}"; do
  runs+=(-n "$kind" "'$cli' --mode 2 --output '$work/out' '$(text "$kind" 64)'")
done
hyperfine --warmup 1 --runs 7 --style basic --export-json "$work/worst.json" "${runs[@]}" >/dev/null
declare -A w
while IFS=$'\t' read -r seconds name; do w[$name]=$seconds; done < <(medians "$work/worst.json")
for kind in "${kinds[@]}"; do
  printf "  %-12s %7.1f ms  %5.2f ns per byte  %.1f times typical\n" "$kind" \
    "$(awk -v s="${w[$kind]}" 'BEGIN { print s * 1000 }')" \
    "$(awk -v s="${w[$kind]}" 'BEGIN { print s * 1e9 / 67108864 }')" "$(ratio "${w[$kind]}" "${w[typical]}")"
done
r=$(ratio "${w[dense]}" "${w[typical]}")
row "random CR/LF (mode 2) per byte against typical" "$r times" "at most 4 times" "$(at_most "$r" 4)"
r=$(ratio "${w[crcrlf]}" "${w[typical]}")
row "CR CR LF repeated (mode 2) per byte against typical" "$r times" "at most 4 times" \
  "$(at_most "$r" 4)"

echo
echo "== unwrap and join against mode 3, 64 MiB of typical text"
t64=$(text typical 64)
hyperfine --warmup 2 --runs 11 --style basic --export-json "$work/lines.json" \
  -n "mode 3" "'$cli' --mode 3 --output '$work/out' '$t64'" \
  -n "unwrap" "'$cli' --mode unwrap --output '$work/out' '$t64'" \
  -n "unwrap, hyphens kept" "'$cli' --mode unwrap --hyphens keep --output '$work/out' '$t64'" \
  -n "join" "'$cli' --mode join --output '$work/out' '$t64'" >/dev/null
declare -A l
while IFS=$'\t' read -r seconds name; do l[$name]=$seconds; done < <(medians "$work/lines.json")
for name in "mode 3" unwrap "unwrap, hyphens kept" join; do
  printf "  %-22s %7.1f ms  %.2f times mode 3\n" "$name" \
    "$(awk -v s="${l[$name]}" 'BEGIN { print s * 1000 }')" "$(ratio "${l[$name]}" "${l[mode 3]}")"
done
r=$(ratio "${l[unwrap]}" "${l[mode 3]}")
row "unwrap against mode 3, 64 MiB typical" "$r times" "at most 1.3 times" "$(at_most "$r" 1.3)"

echo
echo "== --jobs 2 against --jobs 1, 10,000 files of 4 KiB"
small="$work/small-10000"
[ -d "$small" ] || build/bench/batch_bench --make 10000 4096 "$small" "$work/out" >/dev/null
hyperfine --warmup 1 --runs 9 --style basic --export-json "$work/jobs.json" \
  --prepare "rm -rf '$work/jobs-out' && mkdir -p '$work/jobs-out'" \
  -n "jobs 1" "'$cli' --jobs 1 --output '$work/jobs-out' '$small'" \
  -n "jobs 2" "'$cli' --jobs 2 --output '$work/jobs-out' '$small'" >/dev/null
declare -A j
while IFS=$'\t' read -r seconds name; do j[$name]=$seconds; done < <(medians "$work/jobs.json")
printf "  jobs 1 %7.1f ms, jobs 2 %7.1f ms\n" "$(awk -v s="${j[jobs 1]}" 'BEGIN { print s * 1000 }')" \
  "$(awk -v s="${j[jobs 2]}" 'BEGIN { print s * 1000 }')"
r=$(ratio "${j[jobs 1]}" "${j[jobs 2]}")
row "--jobs 2 against --jobs 1, 10,000 files of 4 KiB" "$r times as fast" "at least 1.6 times" \
  "$(at_least "$r" 1.6)"

echo
echo "== peak resident memory, 1 GiB each"
peak=0
peak_of() {  # KIND MODE
  local path kib
  path=$(text "$1" 1024)
  kib=$(/usr/bin/time -f "%M" "$cli" --mode "$2" --output "$work/out" "$path" 2>&1 >/dev/null | tail -1)
  printf "  %-10s mode %s: %6.1f MiB\n" "$1" "$2" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
  [ "$kib" -gt "$peak" ] && peak=$kib
  return 0
}
for mode in 1 2 3 unwrap join; do peak_of typical "$mode"; done
for kind in crcrlf dense mix nested; do peak_of "$kind" 2; done
rm -f "$work"/*-1024.txt "$work"/out/*-1024.txt
mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
row "peak memory, any input, any mode" "$mib MiB" "under 64 MiB" "$(at_most "$mib" 63.99)"

echo
echo "== against the goals"
printf "%s\n" "${rows[@]}" | awk -F'\t' '
  { printf "  %-52s %-32s %-20s %s\n", $1, $2, $3, $4 }'
