#!/usr/bin/env bash
# Only gui/ and app/ may include Qt: the core and the command line build and run without it.
# Usage: no_qt_in_core.sh SRC_DIR
set -euo pipefail
src=$1
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|Qt[A-Za-z]*/|q[a-z0-9_]+\.h[">])' \
  "$src/core" "$src/cli" || true)
if [ -n "$found" ]; then
  echo "Qt headers are included outside src/gui and src/app; move that code to gui/ or keep Qt out of it:"
  echo "$found"
  exit 1
fi
echo "no Qt header in $src/core or $src/cli"
