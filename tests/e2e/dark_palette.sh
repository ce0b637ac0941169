#!/usr/bin/env bash
# The skin under a dark desktop palette (qt6ct's "darker" scheme): with the sample files
# listed, the list's entries, the output folder box and the mode captions must stand out
# from their backgrounds. Usage: dark_palette.sh PROGRAM SHOT_DIR
set -euo pipefail

source "$(dirname "$0")/lib.sh"
run_on_virtual_x "$0" "$@"
e2e_setup

mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
export QT_QPA_PLATFORMTHEME=qt6ct

start_program "$program"
click_at 400 209                                   # Load Sample/Example Files
question=$(wait_for_window '^Kelvane$' "$window") || fail "no question about the sample folder"
eval "$(xdotool getwindowgeometry --shell "$question")"
xdotool mousemove --window "$question" $((WIDTH / 2)) $((HEIGHT / 2))
wait_for_focus "$question" || fail "the question did not take the keyboard focus"
# The question is drawn in the desktop's own colours: dark, or the check proves nothing.
import -window "$question" "$shots/dark-palette-question.png"
mean=$(magick_c "$shots/dark-palette-question.png" -colorspace Gray -format '%[fx:mean]' info:)
echo "the question box: mean grey $mean"
awk -v m="$mean" 'BEGIN { exit !(m < 0.45) }' || fail "the dark palette did not take effect (is qt6ct installed?)"
xdotool key Escape                                 # No: do not open the folder
wait_until_gone_id "$question" || fail "the question did not close"
shot="$shots/dark-palette.png"
# Once the list shows the samples the window has been drawn again.
shot_once_drawn "$window" "$shot" 300x60+12+32 || echo "the list was not drawn with text"
echo "screenshot: $shot"

check() {  # NAME GEOMETRY
  local s
  s=$(grey_spread "$shot" "$2")
  echo "$1 ($2): grey spread $s"
  awk -v s="$s" 'BEGIN { exit !(s >= 0.4) }' || fail "$1 does not stand out from its background"
}
check "the listed samples" 300x60+12+32
check "the output folder box" 300x17+26+353
check "the first mode's caption" 300x13+40+250
kill -0 "$pid" || fail "the program ended by itself"
echo "PASS"
