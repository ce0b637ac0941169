#!/usr/bin/env bash
# kelvane.exe, the window for Windows, under Wine on a virtual X server with real input
# events: the first start stores the desktop folder in the registry, a click stores a mode,
# "..." opens the native folder picker, a file dragged in from a Linux program is listed and
# written; started with a file, it lists it, and Start Removing writes the right bytes in
# each mode, with the mode and output folder it restored from the registry (wine reg query
# reads them back); Load Sample/Example Files adds the samples; a listed file that is gone
# gives the error box. Screenshots go to SHOT_DIR.
# Usage: window_check.sh KELVANE_EXE SHOT_DIR (WINEPREFIX set, Wine's prefix made)
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
run_on_virtual_x "$0" "$@"
exe=$program
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Windows' own name of a path here (Wine's drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
key='HKCU\Software\Quorvane\Quorvane\Kelvane'
setting() { wine reg add "$key" /v "$1" /d "$2" /f >/dev/null 2>&1; }
stored() {
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_SZ *//p"
}

# Wine has neither Arial nor Liberation Sans: the Liberation fonts go into the prefix. No
# window manager runs: Wine's windows stand where they are put, without a frame.
cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Quorvane' /f >/dev/null 2>&1 || true

mkdir -p "$work/in"
printf 'one\r\n\r\ntwo\r\nthree' >"$work/in/a file.txt"
expected=('one\r\ntwo\r\nthree' 'onetwothree' 'one  two three')

# Without a window manager Wine draws the window's frame itself, inside the X window: the
# client area of 536 x 461 (the design's) sits below the caption, between equal borders.
start() {  # FILE...: starts the window with those files and sets $window and its frame
  wine "$exe" "$@" >"$work/out.log" 2>&1 &
  pid=$!
  window=$(wait_for_window '^Kelvane$') ||
    fail "no window titled Kelvane appeared"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  border=$(((WIDTH - 536) / 2))
  caption=$((HEIGHT - 461 - 2 * border))
  [ "$border" -ge 0 ] && [ "$border" -le 8 ] && [ "$caption" -ge 0 ] && [ "$caption" -le 40 ] ||
    fail "the window is ${WIDTH}x${HEIGHT}: no client area of 536x461 in it"
}
click_at() {  # X Y in the client area
  xdotool mousemove --window "$window" $((border + $1)) $((border + caption + $2)) click 1
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  wineserver -w 2>/dev/null || true
}
# Answers the box titled TITLE (other than the main window) with KEY (Return by default),
# keeping a screenshot of it as SHOT when given.
answer() {
  local box
  box=$(wait_for_window "$1" "$window") || fail "no box titled $1 appeared"
  if [ -n "${3:-}" ]; then import -window "$box" "$shots/$3" 2>/dev/null || true; fi
  xdotool mousemove --window "$box" 10 10
  wait_for_focus "$box" || fail "the box did not take the keyboard focus"
  xdotool key "${2:-Return}"
  wait_until_gone_id "$box" || fail "the box did not close"
}

# The first start, with nothing stored: the desktop folder (the shell's known folder) is
# shown and stored; a click on a mode stores the choice at once; "..." opens Windows' own
# folder picker; a file dragged from a Linux program is listed, and Start Removing writes it
# into the desktop folder, by the clicked mode.
g++ -std=c++17 -fPIC -O1 "$(dirname "$0")/drag_source.cpp" -o "$work/drag_source" \
  -I/usr/include/x86_64-linux-gnu/qt6 -I/usr/include/x86_64-linux-gnu/qt6/QtWidgets \
  -I/usr/include/x86_64-linux-gnu/qt6/QtGui -I/usr/include/x86_64-linux-gnu/qt6/QtCore \
  -lQt6Widgets -lQt6Gui -lQt6Core
dropped="kelvane-window-check-$$-$RANDOM.txt"
printf 'one\r\n\r\ntwo' >"$work/in/$dropped"
start
desktop=$(stored Text1)
[[ $desktop == *'\Desktop\' ]] || fail "the first start stored Text1=$desktop, not the desktop"
desktop_unix=$(winepath -u "$desktop" 2>/dev/null)
trap 'rm -f "$desktop_unix/$dropped"; cleanup' EXIT
click_at 60 299                                    # the third mode
for _ in $(seq 50); do [ "$(stored Option3)" = True ] && break; sleep 0.1; done
[ "$(stored Option3)/$(stored Option1)/$(stored Option2)" = True/False/False ] ||
  fail "a click on the third mode stored $(stored Option1)/$(stored Option2)/$(stored Option3)"
wine reg delete 'HKCU\Software\QtProject' /f >/dev/null 2>&1 || true # what the tests left
click_at 491 357                                   # "..."
# Wine's picker keeps its own title; Windows shows the one the window gives it.
answer '^(Please select folder:|Select Folder)$' Escape windows-folder-picker.png
# Qt keeps a file dialog's state in settings of its own; Kelvane leaves nothing there.
sleep 1
! wine reg query 'HKCU\Software\QtProject\OrganizationDefaults\FileDialog' >/dev/null 2>&1 ||
  fail "the folder picker left Qt's FileDialog settings in the registry"
QT_QPA_PLATFORM=xcb "$work/drag_source" "$work/in/$dropped" >"$work/drag.log" 2>&1 &
source_pid=$!
source_window=$(wait_for_window '^drag-source$') ||
  fail "the drag source did not open"
xdotool mousemove --window "$source_window" 100 100 mousedown 1
for x in 400 300 200 100; do
  xdotool mousemove --window "$window" $((border + x)) $((border + caption + 80))
  sleep 0.2
done
xdotool mouseup 1
sleep 1
kill "$source_pid" 2>/dev/null || true
click_at 268 405                                   # Start Removing
answer '^Kelvane$'                                 # "Done."
[ "$(cat "$desktop_unix/$dropped" 2>/dev/null)" = 'one  two' ] ||
  fail "the dropped file was not written by the third mode into $desktop_unix"
import -window "$window" "$shots/windows-window.png"
stop
echo "ok: the first start stores the desktop; a click stores the mode; the native picker opens"
echo "ok: and leaves no Qt FileDialog state in the registry;"
echo "ok: a file dragged from a Linux program is listed and written"

for mode in 1 2 3; do
  out="$work/out$mode"
  mkdir -p "$out"
  for other in 1 2 3; do setting "Option$other" "$([ $other = $mode ] && echo True || echo False)"; done
  setting Text1 "$(windows_path "$out")\\"
  start "$(windows_path "$work/in/a file.txt")"
  click_at 268 405                                   # Start Removing
  answer '^Kelvane$'                                 # "Done."
  printf "${expected[$((mode - 1))]}" >"$work/expected"
  cmp -s "$work/expected" "$out/a file.txt" || fail "mode $mode wrote $(od -c "$out/a file.txt")"
  [ "$(stored "Option$mode")" = True ] || fail "Option$mode is not True in the registry"
  [ "$(stored Text1)" = "$(windows_path "$out")\\" ] || fail "Text1 is $(stored Text1)"
  stop
  echo "ok: mode $mode, restored from the registry, wrote the right bytes"
done

# The samples, listed beside a file that is then gone: the run writes the samples' outputs
# and shows the error box for the missing one.
out="$work/samples-out"
mkdir -p "$out"
setting Text1 "$(windows_path "$out")\\"
printf 'gone' >"$work/in/gone.txt"
start "$(windows_path "$work/in/gone.txt")"
click_at 400 210                                   # Load Sample/Example Files
answer '^Kelvane$' Escape                          # "open their folder?": No
rm "$work/in/gone.txt"
click_at 268 405                                   # Start Removing
answer '^Application Error$' Return windows-error-box.png
answer '^Kelvane$'                                 # "Done."
[ "$(ls "$out" | wc -l)" -ge 4 ] || fail "the samples were not written: $(ls "$out")"
stop
echo "ok: the samples are listed and written; a missing file gives the error box"
echo "PASS"
