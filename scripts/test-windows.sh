#!/usr/bin/env bash
# The Windows build: installs what is missing, cross-builds the core, kelvane-cli and the
# core tests with MinGW-w64 into build-windows/ (with kelvane-cli-VERSION-windows-x64.zip),
# runs the tests under Wine, then checks kelvane-cli.exe against the Linux kelvane-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
source scripts/lib.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "${CCACHE_CMAKE[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-windows -j2

# Wine without a display or its debug chatter, in a prefix of the build's own (made on the
# first start, in about 8 s, and kept).
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all DISPLAY=
(cd build-windows && ctest --output-on-failure --no-tests=error)

# The Linux kelvane-cli to compare with: the one test.sh built, or built now.
if [ ! -x build/src/kelvane-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j2 --target kelvane-cli
fi
bash tests/windows/cli_check.sh build-windows/src/kelvane-cli.exe build/src/kelvane-cli

# One file that runs alone: it asks for nothing but the system's own libraries.
libraries=$(x86_64-w64-mingw32-objdump -p build-windows/src/kelvane-cli.exe | sed -n 's/.*DLL Name: //p')
for library in $libraries; do
  case "${library,,}" in
    kernel32.dll | user32.dll | advapi32.dll | shell32.dll | msvcrt.dll) ;;
    *) echo "FAIL: kelvane-cli.exe needs $library"; exit 1 ;;
  esac
done
wineserver -k 2>/dev/null || true
ls build-windows/kelvane-cli-*-windows-x64.zip
