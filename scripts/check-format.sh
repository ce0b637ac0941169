#!/usr/bin/env bash
# Fails, naming the files, when a C++ source does not follow .clang-format.
# `clang-format -i FILE...` puts them right.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash scripts/install-deps.sh test
mapfile -t files < <(find src tests bench \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort)
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (fix with: clang-format -i FILE...):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
