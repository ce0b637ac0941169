#!/usr/bin/env bash
# The Windows build: installs what is missing, builds Qt for Windows from Debian's sources
# (or reuses it: scripts/build-qt-windows.sh), cross-builds the window, kelvane-cli and the
# tests with MinGW-w64 into build-windows/, with the zip and the installer, runs the core
# and window tests under Wine on a virtual X server, checks kelvane-cli.exe against the Linux
# kelvane-cli, drives the window with real input events, and installs and uninstalls.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
source scripts/lib.sh
# Its steps show on standard error as they go (through the open descriptor: reopening
# /dev/stderr would empty a log file it is sent to); its last line is the folder.
qt=$(bash scripts/build-qt-windows.sh | tee >(cat >&2) | tail -n 1)
# Qt's toolchain file finds the cross-built Qt and chain-loads the MinGW one. A build tree
# configured with another toolchain (an older Qt, or none) is configured afresh.
if ! grep -qs "CMAKE_TOOLCHAIN_FILE:.*=$qt/" build-windows/CMakeCache.txt; then
  rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "${CCACHE_CMAKE[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DKELVANE_WINDOW=ON >/dev/null
stage "Windows: build the window, kelvane-cli, the tests, the zip and the installer" \
  cmake --build build-windows -j2

# Wine without its debug chatter, in a prefix of the build's own (made on the first start,
# in about 8 s, and kept); the window's tests on a virtual X server with Windows' own
# platform.
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all
# Each stage ends Wine's processes: its desktop process keeps the display it started with,
# and a window program started on another would wait for it.
wine_stage() {
  stage "$@"
  wineserver -k 2>/dev/null || true
}
make_prefix() { wineboot -i >/dev/null 2>&1 || true; }
wine_stage "Windows: Wine's prefix" make_prefix
cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine_stage "Windows: the core's and the window's tests under Wine" \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --test-dir build-windows --output-on-failure \
  --no-tests=error --timeout 900

# The Linux kelvane-cli to compare with: the one test.sh built, or built now.
if [ ! -x build/src/kelvane-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j2 --target kelvane-cli
fi
DISPLAY= wine_stage "Windows: kelvane-cli.exe against the Linux kelvane-cli" \
  bash tests/windows/cli_check.sh build-windows/src/kelvane-cli.exe build/src/kelvane-cli

# Each program is one file that runs alone: it asks for nothing but the system's own
# libraries (the api-ms-win-core sets are Windows' own since Windows 8; Qt 6 needs 10).
for program in kelvane-cli kelvane; do
  libraries=$(x86_64-w64-mingw32-objdump -p "build-windows/src/$program.exe" |
    sed -n 's/.*DLL Name: //p')
  for library in $libraries; do
    case "${library,,}" in
      kernel32.dll | user32.dll | advapi32.dll | shell32.dll | msvcrt.dll | gdi32.dll | \
        comdlg32.dll | ole32.dll | oleaut32.dll | imm32.dll | winmm.dll | ws2_32.dll | \
        uxtheme.dll | dwmapi.dll | shlwapi.dll | version.dll | netapi32.dll | userenv.dll | \
        uuid.dll | winspool.drv | mpr.dll | setupapi.dll | wtsapi32.dll | d3d9.dll | \
        dxgi.dll | d3d11.dll | authz.dll | shcore.dll | api-ms-win-core-*.dll) ;;
      *) echo "FAIL: $program.exe needs $library"; exit 1 ;;
    esac
  done
done

wine_stage "Windows: the window driven by real input under Wine" \
  bash tests/windows/window_check.sh build-windows/src/kelvane.exe build-windows/screenshots
wine_stage "Windows: the installer under Wine" bash tests/windows/installer_check.sh \
  build-windows/kelvane-*-windows-x64-setup.exe build-windows/screenshots
ls -l build-windows/src/kelvane.exe build-windows/src/kelvane-cli.exe \
  build-windows/kelvane-*-windows-x64.zip build-windows/kelvane-*-windows-x64-setup.exe
