#!/usr/bin/env bash
# The power cut while kelvane-cli writes: on loop images of ext4 (as mounted by default and
# with noauto_da_alloc), ext4 made without a journal, ext2, XFS and, where the kernel can shut
# it down, btrfs. Three runs go at
# once (new and replacing outputs with two jobs, --in-place, --keep-folders); at a random
# moment another program flushes a file of its own, which commits the file system's journal
# with whatever it holds then, and the file system is shut down without writing anything
# more (xfs_io's shutdown without -f: what a cut leaves). After mounting it again, every
# output path must hold its old content, nothing (a new one), or its whole new content; a
# hidden .NAME.kelvane-XXXXXX beside it is the one instant documented in docs/files.md and must
# then hold the whole new content or the whole old one (the replaced file, just exchanged). A cut after the runs ended must find every output
# new and every folder --keep-folders made with all it holds: that cut is a copy of the image
# made the moment the runs end, so that nothing the file system still held in memory (its own
# metadata on a file system without a journal, which an unmount would write) reaches it.
# A file system without a journal is checked with e2fsck after each cut, as a start-up would.
# Needs root and loop devices; says so and skips (77) where there are none.
# Usage: power_cut.sh KELVANE_CLI [ROUNDS]
set -euo pipefail
cli=$(realpath "$1")
rounds=${2:-24}

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: cutting a file system's power needs root (loop devices, mount)"
  exit 77
fi
if ! losetup -f >/dev/null 2>&1; then
  echo "SKIP: this machine has no free loop device, so no power cut can be made here"
  exit 77
fi
for tool in mkfs.ext4 mkfs.xfs xfs_io; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (e2fsprogs, xfsprogs)"; exit 77; }
done

work=$(mktemp -d)
mnt=$work/mnt
mkdir -p "$mnt"
cleanup() {
  mountpoint -q "$mnt" && umount -l "$mnt" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The texts: many small files, a few past the 8 MiB mark where writing out begins early, a
# tree for --keep-folders, and the old outputs that some of the new ones replace.
make_texts() {  # FOLDER
  local folder=$1 i
  mkdir -p "$folder/in" "$folder/ip" "$folder/tree/a/b" "$folder/tree/c" "$folder/out"
  for i in $(seq 1 400); do
    printf 'file %d, a line\r\n\r\nand its next line %d\r\n' "$i" "$i" >"$folder/in/s$i.txt"
    printf 'in place %d\r\n\r\nrewritten\r\n' "$i" >"$folder/ip/p$i.txt"
  done
  printf 'a line of some ordinary words\r\n\r\n%.0s' $(seq 1000) >"$work/chunk"
  for i in 1 2; do
    for _ in $(seq 300); do cat "$work/chunk"; done >"$folder/in/big$i.txt"
  done
  cp "$folder/in/big1.txt" "$folder/ip/big.txt"
  for i in $(seq 1 40); do
    printf 'deep %d\r\n\r\nx\r\n' "$i" >"$folder/tree/a/b/t$i.txt"
    printf 'side %d\r\n\r\ny\r\n' "$i" >"$folder/tree/c/t$i.txt"
  done
  # Half the outputs replace a file that is there.
  for i in $(seq 1 2 400); do printf 'old output %d\r\n' "$i" >"$folder/out/s$i.txt"; done
  printf 'old big output\r\n' >"$folder/out/big2.txt"
}

runs() {  # FOLDER: the three runs, in the background; their pids in $pids
  local folder=$1
  pids=()
  "$cli" -q -m 2 -j 2 -o "$folder/out" "$folder/in" >/dev/null 2>&1 &
  pids+=($!)
  "$cli" -q -m 2 --in-place "$folder/ip" >/dev/null 2>&1 &
  pids+=($!)
  mkdir -p "$folder/kf"
  "$cli" -q -m 2 --keep-folders -o "$folder/kf" "$folder/tree" >/dev/null 2>&1 &
  pids+=($!)
}

# The sums of every file below FOLDER's out, ip and kf, "SUM PATH" a line.
sums() {
  # A file that cannot be read is left out, and so found missing.
  (cd "$1" && { find out ip kf -type f -print0 2>/dev/null || true; } |
    { xargs -0 -r md5sum 2>/dev/null || true; } | sort -k 2)
}

# The whole new content of every output, and the old one, from a run on the host's disk.
make_texts "$work/old"
cp -a "$work/old" "$work/new"
runs "$work/new"
wait "${pids[@]}"
[ -f "$work/new/kf/a/b/t1.txt" ] || { echo "FAIL: the reference run wrote nothing"; exit 1; }
sums "$work/old" >"$work/old.sums"
sums "$work/new" >"$work/new.sums"

fail() { echo "FAIL ($1): $2"; exit 1; }

# After a cut: each output is old, new or (for one that was new) absent; nothing else is
# there but a whole output under a hidden name, in the one instant.
check() {  # WHAT FINISHED
  local what=$1 finished=$2 verdict
  sums "$mnt/t" >"$work/now.sums"
  verdict=$(awk -v finished="$finished" '
    FILENAME == ARGV[1] { old[$2] = $1; next }
    FILENAME == ARGV[2] { new[$2] = $1; next }
    { now[$2] = $1 }
    END {
      olds = 0; news = 0; left = 0
      for (path in new) {
        if (!(path in now)) {
          if (finished == "yes") { print "FAIL " path " is missing after the runs ended"; exit }
          if (path in old) { print "FAIL " path " is gone (it had old content)"; exit }
          olds++
        } else if (now[path] == new[path]) {
          news++
        } else if (finished == "no" && (path in old) && now[path] == old[path]) {
          olds++
        } else {
          print "FAIL " path " is neither its old content nor its whole new one"; exit
        }
      }
      for (path in now) {
        if (path in new) continue
        n = split(path, parts, "/")
        name = parts[n]
        if (finished == "yes" || name !~ /^\..*\.kelvane-[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$/) {
          print "FAIL " path " is there and should not be"; exit
        }
        real = substr(path, 1, length(path) - length(name)) substr(name, 2, length(name) - 16)
        # The output before it took its place, or the file it replaced just after.
        if (now[path] != new[real] && now[path] != old[real]) {
          print "FAIL " path " is left and is neither a whole output nor the file it replaced"; exit
        }
        left++
      }
      print "OK " olds " " news " " left
    }' "$work/old.sums" "$work/new.sums" "$work/now.sums")
  case $verdict in
    OK*)
      read -r _ olds news left <<<"$verdict"
      leftovers=$((leftovers + left))
      [ "$olds" = 0 ] || [ "$news" = 0 ] || changed=$((changed + 1))
      ;;
    *) fail "$what" "${verdict#FAIL }" ;;
  esac
}

# What a start-up does with a file system after a cut: ext2 and ext4 without a journal are
# checked (and mended) by e2fsck; the others replay their journals when mounted.
after_cut() {  # IMAGE
  if [ "$fsck" = fsck ]; then
    local status=0
    e2fsck -fy "$1" >"$work/fsck.log" 2>&1 || status=$?
    # 1 and 2: errors found and mended.
    [ "$status" -le 2 ] || { cat "$work/fsck.log"; fail "$name" "e2fsck could not mend the image"; }
  fi
}

# One file system: a fresh image, then rounds of runs cut at random, and one cut after.
one_system() {  # NAME MKFS MOUNT_OPTIONS [fsck]
  local name=$1 mkfs=$2 options=$3 fsck=${4:-no} round delay start=$SECONDS
  rm -f "$work/image"
  truncate -s 600M "$work/image"
  $mkfs "$work/image" >/dev/null 2>&1 || { echo "$name: cannot be made here: skipped"; return 0; }
  mount -o "loop${options:+,$options}" "$work/image" "$mnt"
  if ! xfs_io -x -c shutdown "$mnt" 2>/dev/null; then
    umount "$mnt"
    echo "$name: this kernel cannot shut it down (no power cut can be made): skipped"
    return 0
  fi
  umount "$mnt"
  mount -o "loop${options:+,$options}" "$work/image" "$mnt"
  # How long the runs take here, in milliseconds: the cuts are spread over it.
  rm -rf "$mnt/t"
  cp -a "$work/old" "$mnt/t"
  sync -f "$mnt/t"
  local began
  began=$(date +%s%N)
  runs "$mnt/t"
  wait "${pids[@]}"
  span=$((($(date +%s%N) - began) / 1000000))
  leftovers=0
  changed=0
  for round in $(seq 0 "$rounds"); do
    rm -rf "$mnt/t"
    cp -a "$work/old" "$mnt/t"
    sync -f "$mnt/t"
    runs "$mnt/t"
    local image=$work/image
    if [ "$round" = "$rounds" ]; then
      wait "${pids[@]}" || true
      # The cut the moment the runs end: the disk as it is now, and nothing more.
      cp --sparse=always "$work/image" "$work/cut"
      image=$work/cut
      umount "$mnt"
    else
      delay=$((RANDOM % (span + 1)))
      sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
      # Another program's flush commits the journal with what it holds now; then the cut.
      head -c 4096 /dev/urandom >"$mnt/other"
      sync "$mnt/other"
      xfs_io -x -c shutdown "$mnt"
      for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
      umount "$mnt"
    fi
    after_cut "$image"
    mount -o "loop${options:+,$options}" "$image" "$mnt"
    if [ "$round" = "$rounds" ]; then
      check "$name, after the runs" yes
    else
      check "$name, round $round cut at ${delay} ms" no
    fi
  done
  umount "$mnt"
  rm -f "$work/cut"
  echo "$name: $rounds cuts during the runs (which take ${span} ms here) and one after: every" \
    "output old, absent or whole ($leftovers whole outputs left under a hidden name, $changed" \
    "cuts found outputs half done; $((SECONDS - start)) s)"
}

# POWER_CUT_SYSTEMS picks some of them: ext4 ext4-noauto ext4-nojournal ext2 xfs btrfs.
wanted() {
  [[ " ${POWER_CUT_SYSTEMS:-ext4 ext4-noauto ext4-nojournal ext2 xfs btrfs} " == *" $1 "* ]]
}
wanted ext4 && one_system ext4 "mkfs.ext4 -q -F" ""
wanted ext4-noauto && one_system "ext4 (noauto_da_alloc)" "mkfs.ext4 -q -F" noauto_da_alloc
wanted ext4-nojournal && one_system "ext4 without a journal" "mkfs.ext4 -q -F -O ^has_journal" "" fsck
wanted ext2 && one_system ext2 "mkfs.ext2 -q -F" "" fsck
wanted xfs && one_system xfs "mkfs.xfs -q -f" ""
if ! wanted btrfs; then
  :
elif command -v mkfs.btrfs >/dev/null; then
  one_system btrfs "mkfs.btrfs -q -f" ""
else
  echo "btrfs: mkfs.btrfs is missing (btrfs-progs): skipped"
fi
