#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and starts the window. Without a
# display the program says so and points to kelvane-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kelvane kelvane-cli
exec build/src/kelvane "$@"
