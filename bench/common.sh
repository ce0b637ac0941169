# What the comparison scripts share, sourced at their start: the tools and a Release build,
# the work folder ($KELVANE_BENCH_DIR, default bench/out), kelvane-cli, and hyperfine's
# medians.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh test
bash scripts/build.sh -DKELVANE_BUILD_BENCH=ON >/dev/null

work=${KELVANE_BENCH_DIR:-bench/out}
mkdir -p "$work/out"
cli=build/src/kelvane-cli
export LC_ALL=C

# Median seconds and name of each command, a tab between, from hyperfine's JSON.
medians() {
  grep -E '"(command|median)"' "$1" | paste - - | sed -E 's/.*"command": "([^"]*)".*"median": ([0-9.e-]+).*/\2\t\1/'
}
