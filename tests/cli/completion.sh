#!/usr/bin/env bash
# The completions kelvane-cli makes for bash, zsh and fish, each run in its own shell: a
# name with spaces (the samples have them) is offered as one word, for a FILE, for --output's
# folder and for --files-from's list; the modes and the long options are offered too.
# Usage: completion.sh PROGRAM   (exit 77 when a shell is not installed)
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/files/Old notes" "$work/zsh"
touch "$work/files/Meeting notes.txt"
"$program" --completion bash >"$work/kelvane-cli.bash"
"$program" --completion zsh >"$work/zsh/_kelvane-cli"
"$program" --completion fish >"$work/kelvane-cli.fish"
missing=()
# The modes as the table has them, which kelvane-cli's usage line lists.
read -ra modes < <("$program" --help | sed -n 's/^Usage: kelvane-cli \[--mode \([^]]*\)\].*/\1/p' |
  head -n 1 | tr '|' ' ')
[ "${#modes[@]}" -ge 3 ] || fail "no modes in kelvane-cli --help"

# bash: the completion function called as bash calls it, COMPREPLY read back.
(
  source "$work/kelvane-cli.bash"
  cd "$work/files"
  complete_words() {  # WORD...: completes the last word, sets COMPREPLY
    COMP_WORDS=(kelvane-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _kelvane_cli || true  # compopt fails outside a real completion
  }
  expect() {  # WHAT EXPECTED...
    local what=$1
    shift
    [ "${#COMPREPLY[@]}" = $# ] && [ "${COMPREPLY[*]}" = "$*" ] ||
      fail "bash, $what: $(declare -p COMPREPLY)"
  }
  complete_words "Meet"; expect "a FILE" "Meeting notes.txt"
  complete_words --output "Old"; expect "--output" "Old notes"
  complete_words --files-from "Meet"; expect "--files-from" "Meeting notes.txt"
  complete_words -m ""; expect "--mode" "${modes[@]}"
  complete_words --keep-d; expect "a long option" --keep-date
)
echo "bash: PASS"

# zsh: an interactive zsh on a pseudo-terminal (zpty) is sent the line and a Tab, then a key
# that writes the edited line to a file.
if command -v zsh >/dev/null; then
  cat >"$work/drive.zsh" <<'EOF'
zmodload zsh/zpty
fdir=$1 dir=$2 out=$3 line=$4
zpty -b z zsh -f -i
zpty -w z "fpath=(${(q)fdir} \$fpath); autoload -U compinit; compinit -u -D; cd ${(q)dir}"
zpty -w z "kv-dump() { print -rn -- \$BUFFER >${(q)out}.part && mv ${(q)out}.part ${(q)out} }"
zpty -w z "zle -N kv-dump; bindkey '^X' kv-dump"
zpty -w -n z "$line"$'\t\x18'
for i in {1..200}; do [[ -e $out ]] && break; sleep 0.05; done
zpty -d z
EOF
  zsh_line() {  # LINE EXPECTED
    rm -f "$work/zsh.out"
    timeout 30 zsh -f "$work/drive.zsh" "$work/zsh" "$work/files" "$work/zsh.out" "$1" || true
    local got
    got=$(cat "$work/zsh.out" 2>/dev/null || echo "(no line came back)")
    [ "$got" = "$2" ] || fail "zsh, \"$1\": got \"$got\", not \"$2\""
  }
  zsh_line "kelvane-cli Meet" 'kelvane-cli Meeting\ notes.txt '
  zsh_line "kelvane-cli --output Old" 'kelvane-cli --output Old\ notes/'
  zsh_line "kelvane-cli --files-from Meet" 'kelvane-cli --files-from Meeting\ notes.txt '
  zsh_line "kelvane-cli -m 3" 'kelvane-cli -m 3 '
  zsh_line "kelvane-cli --keep-d" 'kelvane-cli --keep-date '
  echo "zsh: PASS"
else
  missing+=(zsh)
fi

# fish: its own "complete -C" lists what the line would be offered, one candidate a line.
if command -v fish >/dev/null; then
  fish_line() {  # LINE EXPECTED (candidates without their descriptions, one a line)
    local got
    got=$(cd "$work/files" && HOME="$work" fish --no-config \
      -c 'source $argv[1]; complete -C $argv[2]' "$work/kelvane-cli.fish" "$1" | cut -f1)
    [ "$got" = "$2" ] || fail "fish, \"$1\": got \"$got\", not \"$2\""
  }
  fish_line "kelvane-cli Meet" "Meeting notes.txt"
  fish_line "kelvane-cli --output Old" "Old notes/"
  fish_line "kelvane-cli --files-from Meet" "Meeting notes.txt"
  # fish offers them in its own order.
  fish_line "kelvane-cli -m " "$(printf '%s\n' "${modes[@]}" | LC_ALL=C sort)"
  fish_line "kelvane-cli --keep-d" "--keep-date"
  echo "fish: PASS"
else
  missing+=(fish)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps.sh test installs them)"
  exit 77
fi
echo "PASS"
