#!/usr/bin/env bash
# Builds Qt for Windows from Debian's own source package (qtbase 6.4.2, the version of the
# host tools Debian installs), statically with MinGW-w64 and with only what the window and
# its tests need: Core, Gui, Widgets, Test and the windows and offscreen platform plugins.
# It is installed into a cache folder outside the checkout, named by a hash of this script
# and the toolchain file: reused when present, built anew when either changes. Prints each
# step's wall time, and the folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
bash scripts/install-deps.sh windows
source scripts/lib.sh

version=6.4.2+dfsg-10
hash=$(cat scripts/build-qt-windows.sh cmake/mingw-w64-x86_64.cmake | sha256sum | cut -c1-12)
cache=${KELVANE_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-qt-windows}
prefix=$cache/qt-$hash
if [ -f "$prefix/.complete" ]; then
  echo "Qt for Windows: reused"
  echo "$prefix"
  exit 0
fi
work=$cache/work-$hash
rm -rf "$work" "$prefix"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"

# The source package through apt, with a sources list and state of its own: the system's
# lists are left alone.
cat >"$work/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
apt=(apt-get -qq -o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=-
  -o "Dir::State::lists=$work/lists" -o "Dir::Cache=$work/cache")
fetch() {
  "${apt[@]}" update
  (cd "$work" && "${apt[@]}" source "qt6-base=$version" 2>&1 | grep -v '^dpkg-source: info' || true)
  [ -f "$work/qt6-base-${version%-*}/CMakeLists.txt" ] || { echo "FAIL: no Qt sources"; exit 1; }
}
stage "Qt for Windows: fetch and unpack the source package" fetch
source=$work/qt6-base-${version%-*}

# Two faults of 6.4.2 in the windows platform plugin with OpenGL and Direct2D off: its
# software-GL test names OpenGL classes that are not built, and it offers the DirectWrite
# font database whose code Gui leaves out without Direct2D.
plugin=$source/src/plugins/platforms/windows
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$plugin/qwindowswindow.cpp"
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$plugin/qwindowsintegration.cpp"
grep -q 'QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)' "$plugin/qwindowswindow.cpp" &&
  grep -q 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' "$plugin/qwindowsintegration.cpp" ||
  { echo "FAIL: the plugin's sources are not as expected"; exit 1; }

off=(pkg_config dbus network sql printsupport concurrent xml opengl vulkan direct2d
  tabletevent freetype fontconfig jpeg gif icu glib zstd
  # the bundled copies, not the build machine's
  system_zlib system_pcre2 system_png system_harfbuzz system_doubleconversion
  system_textmarkdownreader)
features=()
for feature in "${off[@]}"; do features+=("-DFEATURE_$feature=OFF"); done
configure() {
  cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${CCACHE_CMAKE[@]}" -DCMAKE_TOOLCHAIN_FILE="$project/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    "${features[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log"; echo "FAIL: Qt's configure"; exit 1; }
}
stage "Qt for Windows: configure" configure
build() {
  cmake --build "$work/build" -j2 >"$work/build.log" 2>&1 ||
    { grep -B2 -A12 'error:' "$work/build.log" | head -n 60; echo "FAIL: Qt's build"; exit 1; }
}
stage "Qt for Windows: build" build
stage "Qt for Windows: install" cmake --install "$work/build" >/dev/null
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
