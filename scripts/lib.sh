# What the build and check scripts share, sourced at their start.

# A compiler cache kept outside the checkout, so that a second run on the same machine
# compiles only what changed: $KELVANE_CCACHE_DIR, default ~/.cache/kelvane-ccache.
# CCACHE_CMAKE holds the cmake argument that uses it, when ccache is there.
CCACHE_CMAKE=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${KELVANE_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvane-ccache}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  # Build trees of other clones hit the same entries.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  CCACHE_CMAKE=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# stage NAME COMMAND...: runs the command and prints its wall time.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "::: $name"
  "$@"
  echo "::: $name: $((SECONDS - start)) s"
}
