#!/usr/bin/env bash
# Installs the Debian packages that are missing. With no argument: what building and
# running the programs needs. With "test": also what the tests, the package check and
# the benchmarks need. With "windows": what the Windows build and its run under Wine need.
# With "measures": the formatters and documents of unwrap's round trips (bench/unwrap).
set -euo pipefail

packages=(
  cmake ninja-build g++
  qt6-base-dev libgl-dev fonts-liberation libcli11-dev
  # the character tables of the text rules, made at build time
  unicode-data
)
if [ "${1:-}" = "windows" ]; then
  packages=(cmake ninja-build libcli11-dev googletest g++-mingw-w64-x86-64-posix wine wine64 python3
    unicode-data
    ccache
    # Qt for Windows from Debian's source package, with the host tools of the same version
    dpkg-dev qt6-base-dev qt6-base-dev-tools
    # the window's checks under Wine on a virtual X server, and the installer
    xvfb xauth xdotool imagemagick fonts-liberation nsis)
fi
if [ "${1:-}" = "arm" ]; then
  packages=(g++-aarch64-linux-gnu qemu-user googletest)
fi
if [ "${1:-}" = "web" ]; then
  packages=(emscripten unicode-data)
fi
if [ "${1:-}" = "measures" ]; then
  # unwrap's round trips: the formatters, and packages whose documents they are measured on
  packages=(pandoc poppler-utils groff man-db
    manpages manpages-dev manpages-de manpages-ja manpages-zh fish lintian valgrind parallel)
fi
if [ "${1:-}" = "test" ]; then
  packages+=(
    clang-format libgtest-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth xdotool imagemagick qt6ct
    desktop-file-utils appstream lintian man-db dpkg-dev xdg-utils
    hyperfine time ccache
    exfat-fuse exfatprogs
    # power cuts on loop images, access lists and file marks
    e2fsprogs xfsprogs btrfs-progs acl
    # the completions in each shell; GNU parallel, also over ssh to this machine
    zsh fish parallel openssh-server openssh-client
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
