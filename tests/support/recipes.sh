#!/usr/bin/env bash
# Every file docs/ARCHITECTURE.md names (a path in backquotes with an extension, written
# from the repository, from src/ or from src/core/) exists: a recipe that sends the next
# developer to a file that is gone is wrong.
set -euo pipefail
root=$1
missing=0
named=0
while IFS= read -r path; do
  named=$((named + 1))
  found=
  for base in "$root" "$root/src" "$root/src/core"; do
    if [ -e "$base/$path" ]; then found=1; break; fi
  done
  if [ -z "$found" ]; then
    echo "docs/ARCHITECTURE.md names $path, which does not exist"
    missing=$((missing + 1))
  fi
done < <(grep -o '`[A-Za-z0-9_./-]*\.\([a-z]\{1,3\}\|{[a-z,]*}\)`' "$root/docs/ARCHITECTURE.md" |
  tr -d '`' | grep / | while IFS= read -r name; do
    # A brace list (batch_run.{h,cpp}) stands for each of its files.
    if [[ $name == *"{"* ]]; then
      stem=${name%%\{*}
      list=${name#*\{}
      IFS=, read -ra endings <<<"${list%\}}"
      for ending in "${endings[@]}"; do echo "$stem$ending"; done
    else
      echo "$name"
    fi
  done | sort -u)
[ "$named" -gt 0 ] || { echo "no file names found: the check reads nothing"; exit 1; }
[ "$missing" = 0 ] || exit 1
echo "docs/ARCHITECTURE.md: all $named files it names exist"
