#!/usr/bin/env bash
# The bash completion offers a name with spaces (the samples have them) as one word, for a
# FILE and for --output's folder, and the modes the program's help lists.
# Usage: completion.sh COMPLETION_FILE PROGRAM
set -euo pipefail
source "$1"
program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/Old notes"
touch "$work/Meeting notes.txt"
cd "$work"

complete_words() {  # WORD...: completes the last word, sets COMPREPLY
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _kelvane_cli || true  # compopt fails outside a real completion
}
complete_words "Meet"
[ "${#COMPREPLY[@]}" = 1 ] && [ "${COMPREPLY[0]}" = "Meeting notes.txt" ] ||
  fail "a FILE: $(declare -p COMPREPLY)"
complete_words --output "Old"
[ "${#COMPREPLY[@]}" = 1 ] && [ "${COMPREPLY[0]}" = "Old notes" ] ||
  fail "--output: $(declare -p COMPREPLY)"
complete_words -m ""
[ "${COMPREPLY[*]}" = "1 2 3" ] || fail "--mode: $(declare -p COMPREPLY)"
echo "PASS"
