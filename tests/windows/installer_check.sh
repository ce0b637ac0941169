#!/usr/bin/env bash
# The Windows installer under Wine on a virtual X server: a silent install (/S), without
# administrator rights, puts the window, kelvane-cli and the files the window looks for into
# the user's own programs folder, with a Start menu shortcut and an entry in the user's
# programs list; the installed programs start from there; a silent uninstall leaves nothing
# of them (the settings stay). Before that, the installer as a user sees it: its pages, in
# screenshots, and its finish page's "Run Kelvane". Both programs carry the icon, version
# information and manifest. Usage: installer_check.sh SETUP_EXE SHOT_DIR (WINEPREFIX set)
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
run_on_virtual_x "$0" "$@"
setup=$program
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; wineserver -k 2>/dev/null || true' EXIT

unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
folder=$(unix_path '%LOCALAPPDATA%')/Programs/Kelvane
shortcut=$(unix_path '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs/Kelvane.lnk
entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane'

# The pages a user clicks through: the folder, the files going in, the finish page, whose
# "Run Kelvane" (ticked) starts the window.
wine "$setup" >/dev/null 2>&1 &
pid=$!
page=$(wait_for_window '^Kelvane Setup') ||
  fail "the installer's window did not open"
sleep 1
import -window "$page" "$shots/installer-folder.png" 2>/dev/null || true
press_in_installer() {
  xdotool mousemove --window "$page" 10 10
  wait_for_focus "$page" || fail "the installer did not take the keyboard focus"
  xdotool key Return
}
press_in_installer # Install
for _ in $(seq 200); do [ -f "$folder/Uninstall.exe" ] && break; sleep 0.1; done
[ -f "$folder/Uninstall.exe" ] || fail "the installer installed nothing"
sleep 2
import -window "$page" "$shots/installer-finish.png" 2>/dev/null || true
press_in_installer # Finish, with Run Kelvane ticked
window=$(wait_for_window '^Kelvane$') ||
  fail "the finish page's Run Kelvane did not start the window"
xdotool windowclose "$window" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
wineserver -k 2>/dev/null || true
wineserver -w
echo "ok: the installer's pages (screenshots in $shots), and Run Kelvane on its finish page"

wine "$setup" /S
wineserver -w
for file in kelvane.exe kelvane-cli.exe HAND-M.CUR drag.ico x/o.cjs README.txt LICENSE.txt \
    Windows.txt Uninstall.exe; do
  [ -f "$folder/$file" ] || fail "the installer put no $file into $folder"
done
[ "$(ls "$folder/Samples" | wc -l)" -ge 4 ] || fail "the samples were not installed"
[ -f "$shortcut" ] || fail "no Start menu shortcut"
wine reg query "$entry" /v DisplayName >/dev/null 2>&1 || fail "no entry in the programs list"
wine reg query "$entry" /v Publisher 2>/dev/null | grep -q "The Kelvane developers" ||
  fail "the programs list's entry has no Publisher"
# The shortcut starts the window in the user's documents folder (Add File(s) opens there).
strings -el "$shortcut" | grep -qi 'documents' || fail "the shortcut does not start in Documents"
# Each program's icon, version information and manifest, read back from the installed file.
for exe in kelvane.exe kelvane-cli.exe; do
  resources=$(x86_64-w64-mingw32-windres -i "$folder/$exe" -O rc 2>/dev/null)
  for part in RT_GROUP_ICON VERSIONINFO '"CompanyName", "The Kelvane developers"' RT_MANIFEST \
      PerMonitorV2 Microsoft.Windows.Common-Controls; do
    grep -qF -- "$part" <<<"$resources" || fail "$exe has no $part"
  done
done
echo "ok: installed into $folder"

version=$(wine "$folder/kelvane-cli.exe" --version 2>/dev/null | tr -d '\r')
[[ $version == "kelvane-cli "* ]] || fail "the installed kelvane-cli says: $version"
wine "$folder/kelvane.exe" >/dev/null 2>&1 &
pid=$!
window=$(wait_for_window '^Kelvane$') ||
  fail "the installed window did not open"
import -window "$window" "$shots/windows-installed.png" 2>/dev/null || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
wineserver -w
echo "ok: the installed programs start"

wine "$folder/Uninstall.exe" /S
wineserver -w
# The uninstaller runs a copy of itself, which may still be finishing.
for _ in $(seq 100); do [ -e "$folder" ] || break; sleep 0.1; done
[ ! -e "$folder" ] || fail "the uninstaller left $(find "$folder")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
! wine reg query "$entry" >/dev/null 2>&1 || fail "the uninstaller left the programs list's entry"
echo "ok: uninstalled, nothing left"
echo "PASS"
