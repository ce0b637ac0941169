#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program's window. Without a display the
# program says so and points to kelvane-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/src/kelvane "$@"
