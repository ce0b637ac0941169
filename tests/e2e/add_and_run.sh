#!/usr/bin/env bash
# The whole road with real input events on a virtual X server: Add File(s), a path typed
# into the file dialog, the output folder typed into its box, a mode chosen, Start Removing,
# the "Done." box confirmed, and the output file compared. Usage: add_and_run.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup

mkdir -p "$work/in" "$work/out"
printf 'one\r\n\r\ntwo\r\nthree\r\n' >"$work/in/input file.txt"

start_program "$program"
echo "${SECONDS}s: the window is up"

# Control centres in window pixels (twips / 15).
click_at 136 175                                   # Add File(s)
dialog=$(wait_for_window '^Add File\(s\) - Hold Ctrl or Shift to select multiple files$') ||
  fail "the file dialog did not open"
xdotool mousemove --window "$dialog" 20 20
wait_for_focus "$dialog" || fail "the file dialog did not take the keyboard focus"
xdotool type --delay 5 "$work/in/input file.txt"
xdotool key Return
wait_until_gone '^Add File\(s\)' || fail "the file dialog did not close"
echo "${SECONDS}s: a file was picked"

# With no window manager to hand the keyboard back once the dialog is gone, the helper
# does its part.
type_into_output_box 124 361 "$work/out" "$XDG_CONFIG_HOME/Quorvane/Quorvane.conf" ||
  fail "the output folder did not reach the box"
click_at 32 279                                    # Option2: remove every line break
click_at 268 405                                   # Start Removing

box=$(wait_for_window '^Kelvane$' "$window") || fail "no \"Done.\" box appeared"
echo "${SECONDS}s: the run ended"
import -window "$box" "$shots/done.png"
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT / 2))
wait_for_focus "$box" || fail "the \"Done.\" box did not take the keyboard focus"
xdotool key Return
wait_until_gone_id "$box" || fail "the \"Done.\" box did not close"

[ -f "$work/out/input file.txt" ] || fail "no output file"
printf 'onetwothree' >"$work/expected"
cmp -s "$work/expected" "$work/out/input file.txt" || fail "output is $(od -c "$work/out/input file.txt")"
printf 'one\r\n\r\ntwo\r\nthree\r\n' >"$work/expected"
cmp -s "$work/expected" "$work/in/input file.txt" || fail "the input changed"
import -window "$window" "$shots/after-run.png"
kill -0 "$pid" || fail "the program ended by itself"
echo "PASS"
