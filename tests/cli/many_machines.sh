#!/usr/bin/env bash
# A batch too large for one run, split as docs/cli.md's recipe splits it: one NUL-separated
# list, cut into batches by GNU parallel (--pipe-part by size, --pipe -N by count), each
# batch read by kelvane-cli --files-from - -0; then the same over ssh to this machine (an
# ssh server of the test's own on 127.0.0.1, as --sshlogin reaches other machines); then the
# Slurm array script over list shards, each task run by hand as Slurm would run it. Every
# way must write every file once, names with spaces and newlines included.
# Usage: many_machines.sh PROGRAM   (exit 77 when GNU parallel is not installed)
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
array_script=$here/../../scripts/slurm-kelvane.sh
work=$(mktemp -d)
sshd_pid=
cleanup() {
  [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v parallel >/dev/null || { echo "SKIP: GNU parallel is not installed"; exit 77; }
export HOME=$work/home  # parallel keeps its state in ~/.parallel
mkdir -p "$HOME"

# 300 files in a tree; their names are unique, so each way writes 300 outputs. Each text
# is "N" CR LF CR LF "end" CR LF: mode 3 makes it "N  end ".
count=300
mkdir -p "$work/in/sub dir"
for ((i = 0; i < count; i++)); do
  case $((i % 3)) in
    0) name="$work/in/file $i.txt" ;;
    1) name="$work/in/sub dir/f$i"$'\n'"x.txt" ;;
    *) name="$work/in/f$i.txt" ;;
  esac
  printf '%s\r\n\r\nend\r\n' "$i" >"$name"
done
find "$work/in" -type f -print0 >"$work/list"

check_outputs() {  # WAY FOLDER: every input's output there, right, and nothing else
  local way=$1 out=$2 name base got
  got=$(find "$out" -type f -printf x | wc -c)
  [ "$got" = "$count" ] || fail "$way: $got outputs, not $count"
  while IFS= read -r -d '' name; do
    base=${name##*/}
    [ "$(cat "$out/$base")" = "$(tr -dc 0-9 <<<"$base")  end " ] ||
      fail "$way: wrong output for $name"
  done <"$work/list"
  echo "$way: PASS"
}

# Batches by size: --pipe-part cuts the list file itself, at NUL record ends only.
mkdir "$work/out-part"
parallel --will-cite --pipe-part -a "$work/list" --recend '\0' --block 1k -j 2 \
  "$program" -q -m 3 --files-from - -0 -o "$work/out-part"
check_outputs "--pipe-part" "$work/out-part"

# Batches by count: 50 names each from a pipe.
mkdir "$work/out-n"
parallel --will-cite --pipe --recend '\0' -N 50 -j 2 \
  "$program" -q -m 3 --files-from - -0 -o "$work/out-n" <"$work/list"
check_outputs "--pipe -N 50" "$work/out-n"

# The Slurm array: shards cut at NUL ends, each task's SLURM_ARRAY_TASK_ID picks its shard.
mkdir "$work/shards" "$work/out-slurm"
(cd "$work/shards" && split -t '\0' -n l/4 -d -a 4 "$work/list" shard-)
for task in 0 1 2 3; do
  SLURM_ARRAY_TASK_ID=$task KELVANE_CLI=$program KELVANE_SHARDS=$work/shards \
    KELVANE_OUTPUT=$work/out-slurm KELVANE_MODE=3 bash "$array_script"
done
check_outputs "Slurm array script" "$work/out-slurm"

# Over ssh: an ssh server of our own on 127.0.0.1, reached as parallel reaches any machine.
sshd=$(command -v sshd || echo /usr/sbin/sshd)
if [ ! -x "$sshd" ] || ! command -v ssh >/dev/null; then
  echo "SKIP: no ssh server or client installed (the ssh case alone is left out)"
  exit 77
fi
mkdir -p "$work/ssh"
chmod 700 "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$work/ssh/authorized_keys"
# The server refuses to start without its privilege separation folder (made by the
# package's service, which is not running here).
[ "$(id -u)" != 0 ] || mkdir -p /run/sshd
port=
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  cat >"$work/ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1:$candidate
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
PidFile $work/ssh/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
EOF
  "$sshd" -D -e -f "$work/ssh/sshd_config" 2>"$work/ssh/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    grep -q "Server listening" "$work/ssh/sshd.log" && break
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "Server listening" "$work/ssh/sshd.log"; then
    port=$candidate
    break
  fi
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
if [ -z "$port" ]; then
  echo "SKIP: the ssh server would not start here (the ssh case alone is left out):"
  cat "$work/ssh/sshd.log"
  exit 77
fi
cat >"$work/ssh/config" <<EOF
Host kelvane-test
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/ssh/user_key
  IdentitiesOnly yes
  UserKnownHostsFile /dev/null
  StrictHostKeyChecking no
  LogLevel ERROR
  BatchMode yes
EOF
ssh -F "$work/ssh/config" kelvane-test true ||
  fail "ssh to the test's own server: $(cat "$work/ssh/sshd.log")"
# Two logins to the one machine, one job slot each; the files and the output folder are
# where every machine sees them (here: the same machine).
mkdir "$work/out-ssh"
parallel --will-cite --ssh "ssh -F $work/ssh/config" -S 1/kelvane-test,1/kelvane-test \
  --pipe-part -a "$work/list" --recend '\0' --block 1k \
  "$program" -q -m 3 --files-from - -0 -o "$work/out-ssh"
logins=$(grep -c "Accepted publickey" "$work/ssh/sshd.log" || true)
[ "$logins" -gt 1 ] || fail "--sshlogin: the batches did not go through ssh ($logins logins)"
check_outputs "--sshlogin" "$work/out-ssh"
