#!/usr/bin/env bash
# Starts the real window program on a virtual X server, waits for its window, checks its
# title and size, and saves a screenshot. Then does the same with a copy of the program in
# a folder without the skin and pointer files. Usage: window_smoke.sh PROGRAM SHOT_DIR
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  program=$(realpath "$1")
  shots=$(realpath -m "$2")
  mkdir -p "$shots"
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside "$program" "$shots"
fi

program=$2
shots=$3
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# Settings and caches go to the scratch folder, not to the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

check_window() {  # PROGRAM SHOT_NAME
  "$1" >"$work/out.log" 2>&1 &
  pid=$!
  # Waits for the window to be mapped; the time-out only guards against a hang.
  local id
  if ! id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kelvane$' | head -n 1); then
    echo "FAIL: no window titled Kelvane appeared"; cat "$work/out.log"; exit 1
  fi
  local name
  name=$(xdotool getwindowname "$id")
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "window $id: \"$name\" ${WIDTH}x${HEIGHT}"
  [ "$name" = "Kelvane" ] || { echo "FAIL: title is \"$name\""; exit 1; }
  [ "$WIDTH" = 536 ] && [ "$HEIGHT" = 461 ] || { echo "FAIL: size ${WIDTH}x${HEIGHT}, not 536x461"; exit 1; }
  import -window "$id" "$shots/$2"
  echo "screenshot: $shots/$2"
  kill -0 "$pid" || { echo "FAIL: the program ended by itself"; cat "$work/out.log"; exit 1; }
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

check_window "$program" window.png

# Without any of the optional files beside it.
mkdir -p "$work/bare"
cp "$program" "$work/bare/kelvane"
check_window "$work/bare/kelvane" window-without-assets.png
echo "PASS"
