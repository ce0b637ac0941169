#!/usr/bin/env bash
# kelvane-cli.exe under Wine against the Linux kelvane-cli: the same bytes for the same texts
# in every mode and option, and the attribute rules on real folders.
# Usage: cli_check.sh WINDOWS_EXE LINUX_EXE   (WINEPREFIX and WINEDEBUG set by the caller)
set -euo pipefail
exe=$(realpath "$1")
linux=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Wine now and then fails to start a process on a loaded machine ("failed to map the shared
# user data": an address it wants is taken), before the program runs or reads a byte: such a
# start is made again, a few times. Any other failure is the program's.
windows() {
  local status=0
  for _ in 1 2 3 4 5; do
    status=0
    wine "$exe" "$@" 2>"$work/wine-err" || status=$?
    if [ "$status" -eq 0 ] || ! grep -qs "failed to map the shared user data" "$work/wine-err"; then
      break
    fi
  done
  cat "$work/wine-err" >&2
  return "$status"
}

# The reference texts: the fuzzer's seeds, the samples, and texts made for the edge cases.
mkdir -p "$work/in"
cp "$here"/tests/fuzz/corpus/* "$here"/assets/Samples/* "$work/in/"
python3 - "$work/in" <<'PY'
import random, sys
d = sys.argv[1]
random.seed(15)
def put(name, data):
    open(f"{d}/{name}", "wb").write(data)
put("empty.txt", b"")
put("lf-only.txt", b"one\ntwo\n\nthree\n")
put("crlf-towers.txt", b"x" + b"\r" * 40 + b"\n" * 40 + b"y\r\n\r\nz")
put("lone-cr.txt", b"a\rb\r\r\nc\r\n\r\n\rd")
put("mixed-1MiB.txt", bytes(random.choice(b"\r\nab ") for _ in range(1 << 20)))
put("utf16le.txt", "line one\r\n\r\nline two\r\nthree".encode("utf-16"))
put("utf16be.txt", b"\xfe\xff" + "a\r\n\r\n\nb".encode("utf-16-be"))
put("binary.bin", bytes(range(256)) * 64)
PY

runs=("--mode 1" "--mode 2" "--mode 3" "--mode 2 --line-break any" "--mode 3 --encoding auto"
      "--mode 1 --line-break any --encoding auto")
for options in "${runs[@]}"; do
  rm -rf "$work/linux" "$work/windows"
  mkdir -p "$work/linux" "$work/windows"
  # shellcheck disable=SC2086 # the options are words
  "$linux" $options --quiet --output "$work/linux" "$work/in" || fail "Linux run ($options)"
  (cd "$work" && windows $options --quiet --output windows in) || fail "Windows run ($options)"
  diff -r "$work/linux" "$work/windows" >/dev/null || fail "outputs differ with $options"
  for text in "$work"/in/*; do
    # shellcheck disable=SC2086
    a=$("$linux" $options - <"$text" 2>"$work/err" | sha256sum) ||
      fail "the Linux filter failed on $(basename "$text") with $options: $(cat "$work/err")"
    # shellcheck disable=SC2086
    b=$(WINEDEBUG=-all,err+all windows $options - <"$text" 2>"$work/err" | sha256sum
      exit "${PIPESTATUS[0]}") ||
      fail "the Windows filter ended with $? on $(basename "$text") with $options: $(cat "$work/err")"
    [ "$a" = "$b" ] || fail "the filter differs on $(basename "$text") with $options"
  done
done
echo "same bytes as Linux: $(ls "$work/in" | wc -l) texts, ${#runs[@]} option sets, files and filter"

# The attribute rules on real folders, set by Windows' own attrib.
tree="$work/tree"
mkdir -p "$tree/Sub" "$tree/HiddenSystem" "$work/out"
for f in shown.txt hidden.txt Sub/deep.txt HiddenSystem/inner.txt; do printf 'a\r\n\r\nb' >"$tree/$f"; done
# One attribute per attrib: Wine's sets only the last of several.
for change in '+h tree\hidden.txt' '+h tree\HiddenSystem' '+s tree\HiddenSystem'; do
  (cd "$work" && wine cmd /c "attrib $change") >/dev/null || fail "attrib $change failed"
done
(cd "$work" && windows --mode 2 --quiet --output out tree) || fail "the folder run failed"
[ "$(cd "$work/out" && ls | sort | tr '\n' ' ')" = "deep.txt shown.txt " ] ||
  fail "a folder run took $(ls "$work/out" | tr '\n' ' ')(a hidden file or a hidden system folder?)"
(cd "$work" && windows --mode 2 --quiet --output out 'tree\hidden.txt') || fail "a hidden file given"
[ "$(cat "$work/out/hidden.txt")" = "ab" ] || fail "a hidden file given by name was not processed"
echo "attribute rules kept: hidden files and hidden system folders left out of a folder"

# A name outside the ANSI code page, given as a file, and its output beside it.
name=$'\xce\xa9mega \xe2\x80\x94 caf\xc3\xa9.txt'
printf 'x\r\n\r\ny' >"$work/$name"
(cd "$work" && windows --mode 3 --quiet --output . "$name") || fail "a Unicode name failed"
[ "$(cat "$work/$name")" = "x  y" ] || fail "a Unicode name was not rewritten in place"
dry=$(cd "$work" && windows --mode 1 --dry-run --output out "$name") || fail "the dry run failed"
case "$dry" in *"$name"*) ;; *) fail "the name did not come back to the console: $dry" ;; esac
echo "names outside the code page come through arguments and output"

# A path past the classic 260 characters, given as a file and rewritten in place.
deep="$work/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})"
mkdir -p "$deep"
printf 'p\r\n\r\nq' >"$deep/long.txt"
relative="${deep#"$work"/}/long.txt"
[ ${#deep} -gt 260 ] || fail "the test path is too short"
(cd "$work" && windows --mode 2 --quiet --output "${relative%/long.txt}" "$relative") ||
  fail "a long path failed"
[ "$(cat "$deep/long.txt")" = "pq" ] || fail "a long path was not rewritten"
echo "a path of ${#deep}+ characters is processed"
# A list of names as Windows writes one (CR LF line ends, backslashes) through --files-from.
mkdir -p "$work/listed" "$work/list-out"
printf 'l\r\n\r\nm' >"$work/listed/one two.txt"
printf 'n\r\n\r\no' >"$work/listed/three.txt"
printf 'listed\\one two.txt\r\nlisted\\three.txt\r\n' >"$work/names.txt"
(cd "$work" && windows --mode 2 --quiet --output list-out --files-from names.txt) ||
  fail "a run over a CR LF list failed"
[ "$(cat "$work/list-out/one two.txt")$(cat "$work/list-out/three.txt")" = "lmno" ] ||
  fail "a CR LF list was not taken name by name: $(ls "$work/list-out" | tr '\n' ' ')"
echo "a list with CR LF line ends is taken through --files-from"
# What a Windows user types in cmd: /? for the help, and wildcards the program expands itself
# (cmd hands them over as typed), in name order; a pattern that matches nothing stays a name.
help=$(windows '/?' 2>&1) || fail "/? ended with $?"
case "$help" in Usage:*) ;; *) fail "/? did not give the help: ${help:0:80}" ;; esac
mkdir -p "$work/wild/in" "$work/wild/out"
for f in b.txt a.txt c.log; do printf '%s\r\n\r\nz' "${f%%.*}" >"$work/wild/in/$f"; done
(cd "$work/wild" && windows --mode 2 --dry-run --output out 'in\*.txt') >"$work/wild/dry" ||
  fail "a wildcard run failed: $(cat "$work/wild/dry")"
[ "$(tr -d '\r' <"$work/wild/dry" | grep -o 'in\\[a-z]*\.[a-z]*' | tr '\n' ' ')" = 'in\a.txt in\b.txt ' ] ||
  fail "in\\*.txt did not stand for in\\a.txt and in\\b.txt in order: $(cat "$work/wild/dry")"
(cd "$work/wild/in" && windows --mode 2 --quiet --output ../out '*.t?t') || fail "*.t?t failed"
[ "$(ls "$work/wild/out" | tr '\n' ' ')" = "a.txt b.txt " ] || fail "*.t?t wrote $(ls "$work/wild/out")"
if (cd "$work/wild" && windows --mode 2 --quiet --output out 'none*.txt') 2>"$work/wild/err"; then
  fail "a pattern that matches nothing succeeded"
fi
grep -q 'none\*\.txt' "$work/wild/err" || fail "a pattern that matches nothing was not named: $(cat "$work/wild/err")"
echo "/? gives the help; wildcards are expanded in name order"
echo "PASS: kelvane-cli.exe"
