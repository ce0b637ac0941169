#!/usr/bin/env bash
# Configures and builds into build/ (Release), through the compiler cache when there is one.
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${CCACHE_CMAKE[@]}" "$@" >/dev/null
cmake --build build -j2
