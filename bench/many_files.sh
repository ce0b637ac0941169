#!/usr/bin/env bash
# A million small files (or N): kelvane-cli --files-from - -0 --jobs 2 against
# xargs -0 -P 2 kelvane-cli, wall time and peak memory (GNU time); then the memory a run
# keeps per listed entry, from the peaks of runs over N and N/2 entries.
# Not in CI: a million files take about 9 GB and two million inodes. They go to
# $KELVANE_BENCH_DIR (default bench/out).
# Usage: bash bench/many_files.sh [N]
source "$(dirname "$0")/common.sh"
n=${1:-1000000}
work=$(cd "$work" && pwd)
cli=$PWD/$cli
in="$work/many-$n"
out="$work/many-out"
if [ ! -d "$in" ]; then
  mkdir -p "$work/many-scratch"
  build/bench/batch_bench --make "$n" 200 "$in" "$work/many-scratch"
fi
list="$work/many-$n.list"
(cd "$in" && find . -name '*.txt' -print0) >"$list"
head -zn $((n / 2)) "$list" >"$list.half"
cd "$in"

# COMMAND...: run with an empty output folder and a warm cache; prints "wall s, peak KiB".
measure() {
  rm -rf "$out" && mkdir -p "$out"
  find . -type f -exec cat {} + >/dev/null
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  read -r wall peak <"$work/time"
  echo "$wall $peak"
}
printf 'files: %d of 200 bytes, in one folder; output into an empty folder\n' "$n"
printf '%-48s %10s %14s\n' "command" "wall (s)" "peak (KiB)"
for round in 1 2; do
  read -r wall peak < <(measure sh -c "'$cli' -q --files-from - -0 --jobs 2 -o '$out' <'$list'")
  printf '%-48s %10s %14s\n' "kelvane-cli --files-from - -0 --jobs 2" "$wall" "$peak"
  read -r wall peak < <(measure sh -c "xargs -0 -P 2 '$cli' -q -o '$out' <'$list'")
  printf '%-48s %10s %14s\n' "xargs -0 -P 2 kelvane-cli" "$wall" "$peak"
done

# The plan's memory per entry: the peak grows with the list by this much for each entry.
read -r _ full < <(measure "$cli" -q --files-from "$list" -0 --jobs 2 -o "$out")
read -r _ half < <(measure "$cli" -q --files-from "$list.half" -0 --jobs 2 -o "$out")
echo "memory per listed entry: $(((full - half) * 1024 / (n - n / 2))) bytes" \
  "(peak $full KiB for $n entries, $half KiB for $((n / 2)); names like ./text-123456.txt)"
rm -rf "$out"
