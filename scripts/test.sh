#!/usr/bin/env bash
# Installs what is missing, builds the programs and the tests (not the benchmarks), runs the
# whole test suite, the web engine under node, the format check and the docs' links, then
# builds the Debian package and checks it installs and runs. Each stage prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
stage "install what the tests need" bash scripts/install-deps.sh test
stage build bash scripts/build.sh -DKELVANE_BUILD_BENCH=OFF
stage "unit, window and end-to-end tests" \
  bash -c 'cd build && ctest --output-on-failure --no-tests=error -j2'
stage "the web engine under node" bash scripts/test-web.sh
stage format bash scripts/check-format.sh
stage "links in the docs" bash scripts/check-links.sh
stage package bash scripts/check-package.sh
