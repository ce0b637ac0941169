#!/usr/bin/env bash
# One task of a Slurm job array over a list of files cut into shards: task N runs
# kelvane-cli on the NUL-separated list shard-000N (four digits) of $KELVANE_SHARDS.
#
#   find /data/texts -type f -name '*.txt' -print0 >all.list
#   mkdir shards && (cd shards && split -t '\0' -n l/100 -d -a 4 ../all.list shard-)
#   sbatch --array=0-99 --export=ALL,KELVANE_SHARDS=$PWD/shards,KELVANE_OUTPUT=/data/out \
#     scripts/slurm-kelvane.sh
#
# Settings, from the environment: KELVANE_SHARDS (the shards' folder, required),
# KELVANE_OUTPUT (the output folder, required, or "--in-place" to rewrite each file over
# itself), KELVANE_MODE (1, 2 or 3; default 1), KELVANE_CLI (the program; default
# kelvane-cli), KELVANE_JOBS (files at once; default the task's processors). The task's
# exit status is kelvane-cli's: 1 when a file failed (its line is in the task's log), so
# `sacct` shows which shards to run again (`sbatch --array=17,42 ...`); a shard run again
# writes the same outputs.
#SBATCH --job-name=kelvane
#SBATCH --cpus-per-task=2
#SBATCH --mem=1G
#SBATCH --output=kelvane-%A_%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?run as a task of a job array: sbatch --array=0-N}"
: "${KELVANE_SHARDS:?set KELVANE_SHARDS to the folder of the list shards}"
: "${KELVANE_OUTPUT:?set KELVANE_OUTPUT to the output folder, or to --in-place}"
shard=$(printf '%s/shard-%04d' "$KELVANE_SHARDS" "$SLURM_ARRAY_TASK_ID")
[ -f "$shard" ] || { echo "kelvane task $SLURM_ARRAY_TASK_ID: no shard $shard" >&2; exit 2; }
if [ "$KELVANE_OUTPUT" = --in-place ]; then
  where=(--in-place)
else
  where=(--output "$KELVANE_OUTPUT")
fi
exec "${KELVANE_CLI:-kelvane-cli}" --quiet --mode "${KELVANE_MODE:-1}" \
  --jobs "${KELVANE_JOBS:-${SLURM_CPUS_PER_TASK:-1}}" "${where[@]}" --files-from "$shard" --null
