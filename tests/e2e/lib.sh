# Helpers for checks of the real program on a virtual X server.
#
# A check script starts with:   source "$(dirname "$0")/lib.sh"; run_on_virtual_x "$0" "$@"
# Called as SCRIPT PROGRAM SHOT_DIR, it runs itself again on a fresh virtual X server; there
# $program and $shots are set and the shot folder exists.
run_on_virtual_x() {
  local script=$1
  shift
  if [ "${1:-}" != "--inside" ]; then
    # -noreset: the server stays up when its last client goes (one program closed before the
    # next starts); a server resetting then refuses the next one's connection under load.
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$script" --inside "$(realpath "$1")" "$(realpath -m "$2")"
  fi
  program=$2
  shots=$3
  mkdir -p "$shots"
}

# Settings and caches go to a scratch folder, never to the user's.
e2e_setup() {
  work=$(mktemp -d)
  pid=""
  trap e2e_cleanup EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*"
  [ -f "$work/out.log" ] && cat "$work/out.log"
  exit 1
}

# Starts PROGRAM and sets $window to its main window, waiting until it is shown.
start_program() {
  "$1" >"$work/out.log" 2>&1 &
  pid=$!
  window=$(wait_for_window '^Kelvane$') ||
    fail "no window titled Kelvane appeared"
}

# Prints the id of a visible window whose title matches PATTERN, other than EXCEPT, once
# there is one; fails after 60 seconds. A search is tried again rather than trusted once:
# xdotool exits on an X error, as when a window closes while it is looked at.
wait_for_window() {
  local pattern=$1 except=${2:-} id
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      if [ "$id" != "$except" ]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  return 1
}

# Returns once no visible window's title matches PATTERN, seen so twice in a row (a search
# that met an X error finds nothing too); fails after 60 seconds.
wait_until_gone() {
  local absent=0
  for _ in $(seq 600); do
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then absent=0; else absent=$((absent + 1)); fi
    [ "$absent" -ge 2 ] && return 0
    sleep 0.1
  done
  return 1
}

# Clicks at X,Y within the main window. No --sync: it would wait for a motion that never
# comes when the pointer is there already, and the server keeps the events in order anyway.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Returns once the keyboard focus is in window ID (the program takes it when clicked, a
# moment after the click); keys typed before then would be lost. Fails after 60 seconds.
wait_for_focus() {
  for _ in $(seq 600); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Types TEXT into the output folder box at X,Y, replacing what it holds, and returns once
# the program has saved it to STORE (it saves every change at once). Keys that reach the
# window before it has taken the focus are lost without a trace, so it tries again, up to
# three times.
type_into_output_box() {
  local x=$1 y=$2 text=$3 store=$4
  for attempt in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window"
    click_at "$x" "$y"
    wait_for_focus "$window" || fail "the window did not take the keyboard focus"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 "$text"
    for _ in $(seq 20); do
      grep -qxF "Text1=$text" "$store" 2>/dev/null && return 0
      sleep 0.1
    done
    echo "typing into the box: attempt $attempt did not arrive whole"
  done
  return 1
}

# Returns once window ID is no longer visible; fails after 60 seconds.
wait_until_gone_id() {
  local absent=0
  for _ in $(seq 600); do
    if xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1"; then absent=0; else absent=$((absent + 1)); fi
    [ "$absent" -ge 2 ] && return 0
    sleep 0.1
  done
  return 1
}

# ImageMagick in the C locale: some locales (tr_TR) do not know its "info:" output, and it
# then writes a file of that name instead.
magick_c() { LC_ALL=C convert "$@"; }

# The spread of grey levels in GEOMETRY of the image FILE: text on its background spreads
# wide; white text on a white field hardly at all.
grey_spread() {  # FILE GEOMETRY
  magick_c "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:maxima.r-minima.r]' info:
}

# Takes a screenshot of window ID into FILE until GEOMETRY in it shows text (a grey spread of
# 0.4 or more), for a window that is still being drawn; fails after 30 seconds.
shot_once_drawn() {  # ID FILE GEOMETRY
  for _ in $(seq 150); do
    import -window "$1" "$2"
    awk -v s="$(grey_spread "$2" "$3")" 'BEGIN { exit !(s >= 0.4) }' && return 0
    sleep 0.2
  done
  return 1
}
