#!/usr/bin/env bash
# kelvane-cli stopped at random moments of a run: killed (SIGKILL) while it rewrites a file
# in place and while it writes a new output, and ended by every other signal that ends a
# program, with the named temporary files of a system without unnamed ones. After every stop the target is
# the old file or the complete new one (or absent), and the folder holds nothing else (but for
# the one instant a kill cannot be kept out of, below).
# Usage: crash_test.sh KELVANE_CLI TRIALS
set -euo pipefail
cli=$1
trials=${2:-40}
work=$(mktemp -d)
ulimit -c 0  # the signals that would dump a core need not
trap 'rm -rf "$work"' EXIT

# About 22 MB of text with double line breaks, and its expected result in mode 2.
printf 'a line of some ordinary words\r\n\r\n%.0s' $(seq 1000) >"$work/chunk"
for _ in $(seq 750); do cat "$work/chunk"; done >"$work/old.txt"
mkdir -p "$work/expected"
"$cli" --mode 2 --output "$work/expected" "$work/old.txt" >/dev/null
cmp -s "$work/old.txt" "$work/expected/old.txt" && { echo "FAIL: the mode changes nothing"; exit 1; }

# How long one run takes, in microseconds: the stops are spread over it.
mkdir -p "$work/timing"
start=$(date +%s%N)
"$cli" --mode 2 --output "$work/timing" "$work/old.txt" >/dev/null
span=$((($(date +%s%N) - start) / 1000))
echo "one run takes ${span} us"

fail() { echo "FAIL (trial $1, $2): $3"; ls -la "$work/t"; exit 1; }

# Starts a run into folder t, stops it with SIGNAL after a random moment, and checks.
trial() {  # N KIND SIGNAL
  local n=$1 kind=$2 signal=$3 input output names
  rm -rf "$work/t"
  mkdir -p "$work/t/in"
  if [ "$kind" = in-place ]; then
    cp "$work/old.txt" "$work/t/doc.txt"
    input="$work/t/doc.txt"
    output="$work/t"
  else
    cp "$work/old.txt" "$work/t/in/doc.txt"
    input="$work/t/in/doc.txt"
    output="$work/t"
  fi
  "$cli" --mode 2 --output "$output" "$input" >/dev/null 2>&1 &
  local pid=$!
  local delay=$((RANDOM * 32768 + RANDOM))
  delay=$((delay % (span * 12 / 10 + 1)))
  sleep "$(printf '0.%06d' "$delay")"
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -e "$work/t/doc.txt" ]; then
    if ! cmp -s "$work/t/doc.txt" "$work/old.txt" && ! cmp -s "$work/t/doc.txt" "$work/expected/old.txt"; then
      fail "$n" "$kind $signal" "the target is neither the old file nor the complete new one"
    fi
  elif [ "$kind" = in-place ]; then
    fail "$n" "$kind $signal" "the file is gone"
  fi
  names=$(ls -A "$work/t" | grep -vx -e doc.txt -e in || true)
  # One instant cannot be closed: a run killed between linking the finished output under
  # its temporary name and renaming it over the old file (Linux has no call that links an
  # unnamed file over an existing name). Then the old file must be whole and the leftover
  # the complete new output; anything else left behind is a fault.
  if [ "$kind $signal" = "in-place KILL" ] && [[ "$names" =~ ^\.doc\.txt\.kelvane-[A-Za-z0-9]{6}$ ]] &&
    cmp -s "$work/t/$names" "$work/expected/old.txt" && cmp -s "$work/t/doc.txt" "$work/old.txt"; then
    killed_between=$((killed_between + 1))
    names=
  fi
  [ -z "$names" ] || fail "$n" "$kind $signal" "left behind: $names"
  if [ "$kind" = new ]; then
    cmp -s "$work/t/in/doc.txt" "$work/old.txt" || fail "$n" "$kind $signal" "the input changed"
    names=$(ls -A "$work/t/in" | grep -vx doc.txt || true)
    [ -z "$names" ] || fail "$n" "$kind $signal" "left behind in the input folder: $names"
  fi
}

killed_between=0
for n in $(seq "$trials"); do
  trial "$n" in-place KILL
  trial "$n" new KILL
done
export KELVANE_NAMED_TEMPORARY_FILES=1
signals=(INT TERM HUP QUIT USR1 USR2 ALRM XCPU ABRT VTALRM PROF)
for n in $(seq $((trials / 8 + 1))); do
  for signal in "${signals[@]}"; do
    trial "$n" in-place "$signal"
    trial "$n" new "$signal"
  done
done
unset KELVANE_NAMED_TEMPORARY_FILES

# Many jobs at once: while one thread's signal handler removes the temporary names it knows,
# the others must not link new ones. 2,000 small files, each replacing an old output, ended by
# a signal at a random moment: nothing may be left, whichever way the temporary files are made.
mkdir -p "$work/many/in" "$work/many/old"
for i in $(seq 2000); do
  printf 'file %d\r\n\r\nnext\r\n' "$i" >"$work/many/in/f$i.txt"
  printf 'old %d\r\n' "$i" >"$work/many/old/f$i.txt"
done
start=$(date +%s%N)
rm -rf "$work/m" && cp -a "$work/many/old" "$work/m"
"$cli" -q --jobs 64 --mode 2 --output "$work/m" "$work/many/in" >/dev/null
cp -a "$work/m" "$work/many/new"
many_span=$((($(date +%s%N) - start) / 1000))
many_trials=$((trials / 4 + 1))
for n in $(seq "$many_trials"); do
  for named in "" 1; do
    for jobs in 4 64; do
      signal=${signals[$((RANDOM % ${#signals[@]}))]}
      rm -rf "$work/m" && cp -a "$work/many/old" "$work/m"
      KELVANE_NAMED_TEMPORARY_FILES=$named "$cli" -q --jobs "$jobs" --mode 2 --output "$work/m" \
        "$work/many/in" >/dev/null 2>&1 &
      pid=$!
      delay=$(((RANDOM * 32768 + RANDOM) % (many_span + 1)))
      sleep "$(printf '0.%06d' "$delay")"
      kill -s "$signal" "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      left=$(cd "$work/m" && ls -A | grep -E '^\..*\.kelvane-' || true)
      [ -z "$left" ] || fail "$n" "--jobs $jobs ${named:+named }$signal" \
        "left behind: $(echo "$left" | wc -l) temporary files"
      for i in 1 500 1000 1500 2000; do
        cmp -s "$work/m/f$i.txt" "$work/many/old/f$i.txt" ||
          cmp -s "$work/m/f$i.txt" "$work/many/new/f$i.txt" ||
          fail "$n" "--jobs $jobs $signal" "f$i.txt is neither old nor new"
      done
    done
  done
done
echo "PASS: $((trials * 2 + (trials / 8 + 1) * 2 * ${#signals[@]} + many_trials * 4)) stopped runs" \
  "($killed_between killed between the link and the rename)"
