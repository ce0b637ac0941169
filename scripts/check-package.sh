#!/usr/bin/env bash
# Builds the Debian package from build/ and proves it: lintian finds no error or warning,
# the desktop entry and the metainfo validate, `cmake --install` gives the same files, and
# the package installs into a scratch root (dpkg --root), where the installed kelvane-cli
# rewrites a sample, the installed window started from another working folder finds its
# samples, Kelvane is no text file's default program, and removing the package leaves
# nothing of it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/kelvane_*_*.deb | head -n 1)
echo "package: $deb"
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

# The files of the install rules, and of the package.
cmake --install build --prefix "$root/prefix" >/dev/null
for file in bin/kelvane bin/kelvane-cli share/kelvane/x/o.cjs share/kelvane/HAND-M.CUR \
    share/kelvane/drag.ico share/applications/io.github.kelvane.Kelvane.desktop \
    share/metainfo/io.github.kelvane.Kelvane.metainfo.xml \
    share/icons/hicolor/scalable/apps/io.github.kelvane.Kelvane.svg \
    share/icons/hicolor/48x48/apps/io.github.kelvane.Kelvane.png \
    share/man/man1/kelvane-cli.1.gz share/man/man1/kelvane.1.gz \
    share/bash-completion/completions/kelvane-cli share/zsh/vendor-completions/_kelvane-cli \
    share/fish/vendor_completions.d/kelvane-cli.fish; do
  [ -e "$root/prefix/$file" ] || fail "cmake --install gave no $file"
done
[ -n "$(ls "$root/prefix/share/kelvane/Samples")" ] || fail "no samples installed"
desktop-file-validate "$root/prefix/share/applications/io.github.kelvane.Kelvane.desktop" ||
  fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root/prefix/share/metainfo/io.github.kelvane.Kelvane.metainfo.xml" ||
  fail "the metainfo does not validate"
bash -n "$root/prefix/share/bash-completion/completions/kelvane-cli" || fail "the completion is not bash"
zsh -n "$root/prefix/share/zsh/vendor-completions/_kelvane-cli" || fail "the completion is not zsh"
fish -n "$root/prefix/share/fish/vendor_completions.d/kelvane-cli.fish" || fail "the completion is not fish"
for page in "$root"/prefix/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Each page reads as a man page: its sections, and every option kelvane-cli's --help names.
render() { LC_ALL=C.UTF-8 MANWIDTH=200 MAN_DISABLE_SECCOMP=1 man -l "$1" 2>/dev/null; }
cli_page=$(render "$root/prefix/share/man/man1/kelvane-cli.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$cli_page" || fail "kelvane-cli(1) has no $section section"
done
for option in $(build/src/kelvane-cli --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  grep -q -- "$option" <<<"$cli_page" || fail "kelvane-cli(1) does not name $option"
done
window_page=$(render "$root/prefix/share/man/man1/kelvane.1.gz")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "SEE ALSO"; do
  grep -qx "$section" <<<"$window_page" || fail "kelvane(1) has no $section section"
done

# Installed into a scratch root of its own: the machine's packages are left alone.
system="$root/system"
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
touch "$system/var/lib/dpkg/status"
dpkg --root="$system" --force-depends --force-not-root --log=/dev/null -i "$deb" >/dev/null 2>&1 ||
  fail "dpkg could not install the package"
bin="$system/usr/bin"
"$bin/kelvane-cli" --version
"$bin/kelvane" --version

mkdir -p "$root/elsewhere/out"
cd "$root/elsewhere"
sample=$(ls "$system/usr/share/kelvane/Samples/"*.txt | head -n 1)
"$bin/kelvane-cli" --mode 2 --quiet --output out "$sample" || fail "the installed kelvane-cli failed"
[ -s "out/$(basename "$sample")" ] || fail "the installed kelvane-cli wrote nothing"
cmp -s "$sample" "out/$(basename "$sample")" && fail "the sample came out unchanged"

# The installed window, from this other folder: the first start records the samples it finds.
export XDG_CONFIG_HOME="$root/config" HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" >/dev/null 2>&1 &
  pid=$!
  timeout 60 xdotool search --sync --onlyvisible --name "^Kelvane$" >/dev/null || exit 1
  kill "$pid"
' _ "$bin/kelvane" || fail "the installed window did not open"
settings="$XDG_CONFIG_HOME/Quorvane/Quorvane.conf"
grep -q '^Snapshot=..' "$settings" || fail "the installed window found no samples ($(cat "$settings"))"
echo "the installed window recorded its samples"

# Installing Kelvane makes it no text file's default program: with the package's entry as
# the only one, xdg-mime (in this scratch home and data folders) names none for text/plain.
update-desktop-database "$system/usr/share/applications"
default=$(XDG_DATA_DIRS="$system/usr/share" XDG_DATA_HOME="$HOME/.local/share" \
  XDG_CONFIG_DIRS="$root/config-dirs" XDG_CURRENT_DESKTOP= xdg-mime query default text/plain)
[ -z "$default" ] || fail "the package made $default the default program for text files"
rm -f "$system/usr/share/applications/mimeinfo.cache"
echo "the package makes Kelvane the default for no text file"

cd /
dpkg --root="$system" --force-not-root --log=/dev/null -r kelvane >/dev/null 2>&1 ||
  fail "dpkg could not remove the package"
left=$(find "$system" -path "$system/var" -prune -o -print | tail -n +2)
[ -z "$left" ] || fail "removing the package left: $left"
echo "PASS: the package installs, runs and removes cleanly"
