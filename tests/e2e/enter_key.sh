#!/usr/bin/env bash
# Enter on a focused push button presses it, as on Windows: the list takes the focus from a
# click, Tab twice moves it to "..." (the design's tab order), and Return opens the folder
# picker. Usage: enter_key.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup

printf 'one' >"$work/listed.txt"
"$program" "$work/listed.txt" >"$work/out.log" 2>&1 &
pid=$!
window=$(wait_for_window '^Kelvane$') ||
  fail "no window titled Kelvane appeared"
click_at 100 30                                    # the listed entry
wait_for_focus "$window" || fail "the window did not take the keyboard focus"
xdotool key Tab Tab Return
picker=$(wait_for_window '^Please select folder:$' "$window") ||
  fail "Return on the focused \"...\" button did not open the folder picker"
import -window "$picker" "$shots/enter-key-picker.png" 2>/dev/null || true
xdotool key Escape
echo "PASS"
