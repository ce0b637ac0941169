#!/usr/bin/env bash
# Two names, one file, with the real kelvane-cli: a USB stick's exFAT (through FUSE, where a
# name's letter case does not matter and file numbers say nothing) and a bind mount. Each run
# must keep every entry's file, and --jobs must do what one file at a time does.
# Needs root, loop devices and FUSE; says why and is skipped (77) where they are missing.
set -euo pipefail
cli=$(realpath "$1")

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}
[ "$(id -u)" = 0 ] || skip "mounting needs root"
command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null ||
  skip "exfatprogs and exfat-fuse are not installed"

work=$(mktemp -d)
loop=""
cleanup() {
  cd /
  umount "$work/bound" 2>/dev/null || true
  umount "$work/stick" 2>/dev/null || true
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 32M "$work/stick.img"
mkfs.exfat "$work/stick.img" >/dev/null
mkdir "$work/stick" "$work/bound"
loop=$(losetup -f --show "$work/stick.img" 2>/dev/null) || skip "no loop device can be set up"
mount.exfat-fuse "$loop" "$work/stick" >/dev/null 2>&1 || skip "the exFAT image cannot be mounted"
cd "$work/stick"

# A folder with Notes.txt and sub/notes.txt run into itself, in both orders of entries:
# sub/notes.txt's output D/notes.txt is D/Notes.txt on this file system.
for order in walk reversed; do
  rm -rf D
  mkdir -p D/sub
  printf 'top\r\n\r\nfile' >D/Notes.txt
  printf 'deeper\r\n\r\nfile' >D/sub/notes.txt
  if [ $order = walk ]; then
    entries=(D)
    kept=top
  else
    entries=(D/sub/notes.txt D/Notes.txt)
    kept=top
  fi
  status=0
  "$cli" --quiet --output D "${entries[@]}" 2>err || status=$?
  [ $status = 1 ] || fail "$order: exit status $status, not 1"
  grep -q 'would replace the file of entry' err || fail "$order: no refusal: $(cat err)"
  [ "$(cat D/Notes.txt)" = "$(printf "$kept\r\nfile")" ] || fail "$order: D/Notes.txt lost"
  [ "$(cat D/sub/notes.txt)" = "$(printf 'deeper\r\n\r\nfile')" ] || fail "$order: sub changed"
done
echo "ok: a folder run into itself keeps Notes.txt against sub/notes.txt"

# The folder seen through a bind mount as the output folder.
rm -rf D
mkdir -p D/sub
printf 'top\r\n\r\nfile' >D/a.txt
printf 'deeper\r\n\r\nfile' >D/sub/a.txt
mount --bind D "$work/bound" || skip "cannot bind-mount here"
status=0
"$cli" --quiet --output "$work/bound" D 2>err || status=$?
umount "$work/bound"
[ $status = 1 ] && grep -q 'would replace the file of entry 1' err || fail "bind mount: $(cat err)"
[ "$(cat D/a.txt)" = "$(printf 'top\r\nfile')" ] || fail "bind mount: D/a.txt lost"
echo "ok: a bind mount of the folder as the output folder keeps its files"

# Names that differ only in letter case land on one file: --jobs writes them in order.
rm -rf in1 in2
mkdir in1 in2
entries=()
for i in $(seq 1 30); do
  printf "first\r\n\r\n$i" >"in1/A$i.txt"
  printf "second\r\n\r\n$i" >"in2/a$i.txt"
  entries+=("in1/A$i.txt" "in2/a$i.txt")
done
# Each output must be the second entry's, its blank line removed, under the name the folder
# lists (the first entry's). It is read by that name: the kernel keeps a size it was told
# for another spelling for a second (FUSE's attribute cache), and a read by that spelling
# so soon stops short.
for jobs in 1 4 4 4; do
  rm -rf O
  mkdir O
  status=0
  "$cli" --quiet --jobs $jobs --output O "${entries[@]}" 2>err || status=$?
  [ $status = 0 ] || fail "--jobs $jobs: status $status: $(cat err)"
  for i in $(seq 1 30); do
    got=$(cat "O/A$i.txt" 2>&1 | od -An -c | tr -s ' ')
    want=$(printf "second\r\n$i" | od -An -c | tr -s ' ')
    [ "$got" = "$want" ] || fail "--jobs $jobs: O/A$i.txt holds '$got', not '$want' ($(ls O | tr '\n' ' '))"
  done
done
echo "ok: --jobs 4 writes names of one file in order, as --jobs 1 does"

# Two spellings of one path (the folder typed in other letters) are one file, not a file
# that changed while it was written; the rewrite keeps the name as the folder lists it.
rm -rf E
mkdir E
printf 'a\r\n\r\nb' >E/notes.txt
status=0
"$cli" --quiet -m 2 --output e E/NOTES.TXT 2>err || status=$?
[ $status = 0 ] || fail "two spellings: status $status: $(cat err)"
[ "$(ls E)" = notes.txt ] || fail "two spellings: the file is now named $(ls E)"
[ "$(cat E/notes.txt)" = ab ] || fail "two spellings: not rewritten"
echo "ok: two spellings of one file are one file, and it keeps its own name"

# One file named in two spellings in one run is one file and one output, however it runs.
for args in "-o O" "-j 4 -o O" "--in-place" "-j 4 --in-place"; do
  rm -rf E O
  mkdir E O
  printf 'a\r\n\r\nb' >E/notes.txt
  status=0
  # shellcheck disable=SC2086
  "$cli" -m 2 $args E/notes.txt E/NOTES.TXT 2>err || status=$?
  [ $status = 0 ] || fail "two spellings in one run ($args): status $status: $(cat err)"
  grep -q 'NOTES.TXT: skipped, it is the same file as entry 1' err ||
    fail "two spellings in one run ($args): $(cat err)"
  if [ "$args" = "${args%in-place}" ]; then
    [ "$(ls O)" = notes.txt ] && [ "$(cat O/notes.txt)" = ab ] ||
      fail "two spellings in one run ($args): the output is $(ls O)"
  fi
  [ "$(ls E)" = notes.txt ] || fail "two spellings in one run ($args): E holds $(ls E)"
done
echo "ok: one file named in two spellings in one run is read and written once"

# A name whose 200th byte falls inside a character: its temporary name is cut before it.
long=$(printf 'x%.0s' $(seq 1 199))é.txt
printf 'a\r\n\r\nb' >"$long"
mkdir -p L
"$cli" --quiet -m 2 --output L "$long" 2>err || fail "a long name: $(cat err)"
[ "$(cat "L/$long")" = ab ] || fail "a long name: not written"
echo "ok: a name cut inside a character for the temporary file is written"

# -k keeps the date where the file system can keep only both times at once.
printf 'a\r\n\r\nb' >dated.txt
touch -d '2001-02-03 04:05:06' dated.txt
mkdir -p K
"$cli" --quiet -k -m 2 --output K dated.txt 2>err || fail "-k: $(cat err)"
[ "$(stat -c %Y K/dated.txt)" = "$(stat -c %Y dated.txt)" ] ||
  fail "-k: the output's date is $(stat -c %y K/dated.txt), not $(stat -c %y dated.txt)"
echo "ok: -k keeps the date on exFAT"
