#!/usr/bin/env bash
# Starts the real window program on a virtual X server, waits for its window, checks its
# title and size, and saves a screenshot. Then does the same with a copy of the program in
# a folder without the skin, pointer and sample files. Usage: window_smoke.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup

check_window() {  # PROGRAM SHOT_NAME
  start_program "$1"
  local name
  name=$(xdotool getwindowname "$window")
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window $window: \"$name\" ${WIDTH}x${HEIGHT}"
  [ "$name" = "Kelvane" ] || fail "the title is \"$name\""
  [ "$WIDTH" = 536 ] && [ "$HEIGHT" = 461 ] || fail "the size is ${WIDTH}x${HEIGHT}, not 536x461"
  import -window "$window" "$shots/$2"
  echo "screenshot: $shots/$2"
  kill -0 "$pid" || fail "the program ended by itself"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

check_window "$program" window.png

mkdir -p "$work/bare"
cp "$program" "$work/bare/kelvane"
check_window "$work/bare/kelvane" window-without-assets.png
echo "PASS"
