#!/usr/bin/env bash
# Installs what is missing, builds, runs the whole test suite, then builds the Debian
# package and checks it installs and runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
bash scripts/build.sh
(cd build && ctest --output-on-failure --no-tests=error -j2)
bash scripts/check-package.sh
