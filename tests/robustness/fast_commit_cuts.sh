#!/usr/bin/env bash
# How often a power cut leaves ext4 with fast_commit unable to mount, by how many outputs a
# run lets wait together (a batch follows the open-file limit: LIMIT 160 gives 28, 340 gives
# 49, 600 gives 114, 1200 or more 256, where the file system allows that many). Each round:
# fresh texts, a run into a folder with two jobs and a run in place, a cut 10 to 90 ms in,
# unmount, mount; an image that does not mount is mended with e2fsck -fy and counted.
# Needs root and loop devices. Usage: fast_commit_cuts.sh KELVANE_CLI ROUNDS LIMIT
set -u
cli=$(realpath "$1")
rounds=$2
limit=$3
work=$(mktemp -d)
mnt=$work/mnt
mkdir -p "$mnt" "$work/old/in" "$work/old/ip" "$work/old/out"
trap 'mountpoint -q "$mnt" && umount -l "$mnt"; rm -rf "$work"' EXIT
for i in $(seq 1 400); do
  printf 'file %d\r\n\r\nx\r\n' "$i" >"$work/old/in/s$i.txt"
  printf 'in place %d\r\n\r\ny\r\n' "$i" >"$work/old/ip/p$i.txt"
done
truncate -s 600M "$work/image"
mkfs.ext4 -q -F -O fast_commit "$work/image"
mount -o loop "$work/image" "$mnt"
failed=0
for _ in $(seq 1 "$rounds"); do
  rm -rf "$mnt/t"
  cp -a "$work/old" "$mnt/t"
  sync -f "$mnt/t"
  (ulimit -n "$limit"; "$cli" -q -m 2 -j 2 -o "$mnt/t/out" "$mnt/t/in" >/dev/null 2>&1) &
  first=$!
  (ulimit -n "$limit"; "$cli" -q -m 2 --in-place "$mnt/t/ip" >/dev/null 2>&1) &
  second=$!
  sleep "0.0$((RANDOM % 9 + 1))"
  head -c 4096 /dev/urandom >"$mnt/other"
  sync "$mnt/other"
  xfs_io -x -c shutdown "$mnt"
  wait "$first" "$second" 2>/dev/null
  umount "$mnt"
  if ! mount -o loop "$work/image" "$mnt" 2>/dev/null; then
    failed=$((failed + 1))
    e2fsck -fy "$work/image" >/dev/null 2>&1
    mount -o loop "$work/image" "$mnt" || { echo "FAIL: the image does not mount after e2fsck"; exit 1; }
  fi
done
echo "open-file limit $limit: $failed of $rounds cut images did not mount"
