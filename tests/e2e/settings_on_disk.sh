#!/usr/bin/env bash
# With real input events on a virtual X server and an empty settings folder: choose the
# third mode, type into the output folder box, and find both choices in the settings file
# on disk while the program still runs. Usage: settings_on_disk.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup
store="$XDG_CONFIG_HOME/Quorvane/Quorvane.conf"
typed="$work/typed out"

start_program "$program"
click_at 32 303                                    # Option3
# Every keystroke is written at once; this returns when the last one has arrived.
type_into_output_box 124 361 "$typed" "$store" || fail "the typed text did not reach the settings file"
[ -f "$store" ] || fail "no settings file at $store"
cat "$store"
grep -qx '\[Kelvane\]' "$store" || fail "no [Kelvane] group"
grep -qxF "Text1=$typed" "$store" || fail "Text1 does not hold the typed text"
grep -qx 'Option1=False' "$store" || fail "Option1 is not False"
grep -qx 'Option2=False' "$store" || fail "Option2 is not False"
grep -qx 'Option3=True' "$store" || fail "Option3 is not True"
kill -0 "$pid" || fail "the program is not running"
import -window "$window" "$shots/settings.png"
echo "PASS"
