#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need,
# skipping the whole step when every one of them is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-format
  qt6-base-dev libgl-dev fonts-liberation
  libgtest-dev libbenchmark-dev libcli11-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth xdotool imagemagick qt6ct
  hyperfine time
)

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
