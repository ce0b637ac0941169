#!/usr/bin/env bash
# The window started with a file and a folder as arguments (as a desktop entry's %F or a
# file manager's "Open With" starts it): they are in the list, so Start Removing writes
# their outputs. Usage: arguments.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup

mkdir -p "$work/in/folder/below" "$work/out" "$XDG_CONFIG_HOME/Quorvane"
printf 'one\r\n\r\ntwo' >"$work/in/single.txt"
printf 'a\r\n\r\nb' >"$work/in/folder/inside.txt"
printf 'c\r\n\r\nd' >"$work/in/folder/below/deeper.txt"
# The output folder and the second mode, as saved by an earlier run.
cat >"$XDG_CONFIG_HOME/Quorvane/Quorvane.conf" <<CONF
[Kelvane]
Option1=False
Option2=True
Option3=False
Text1=$work/out/
CONF

cd "$work"  # any working folder
"$program" "$work/in/single.txt" "$work/in/folder" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_for_window '^Kelvane$') ||
  fail "no window titled Kelvane appeared"
shot_once_drawn "$window" "$shots/arguments.png" 300x60+12+32 || fail "the list shows no entries"
click_at 268 405                                   # Start Removing
box=$(wait_for_window '^Kelvane$' "$window") || fail "no \"Done.\" box appeared"
for name in single.txt inside.txt deeper.txt; do
  [ -f "$work/out/$name" ] || fail "no output for $name: the arguments were not listed"
done
[ "$(cat "$work/out/single.txt")" = "onetwo" ] || fail "single.txt: $(od -c "$work/out/single.txt")"
echo "PASS"
