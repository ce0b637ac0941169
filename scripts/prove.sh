#!/usr/bin/env bash
# The proofs CI runs besides the test suite, each on its own or all with no argument:
#   fuzz        the streaming engine against the literal loop under libFuzzer (clang), with
#               AddressSanitizer and UndefinedBehaviorSanitizer, from tests/fuzz/corpus
#   sanitizers  the whole test suite built and run under AddressSanitizer and
#               UndefinedBehaviorSanitizer (build-asan/)
#   crash       kelvane-cli stopped at random moments of a run (tests/robustness/crash_test.sh)
#   powercut    the power cut during runs on loop images of ext4 (both ways), ext4 without a
#               journal, ext2, XFS and btrfs, and after them (tests/robustness/power_cut.sh;
#               root and loop devices, else it says so)
#   arm         the 16-byte scans built for ARM with NEON and run under qemu-aarch64
#               (build-arm/)
# FUZZ_RUNS, CRASH_TRIALS and POWER_CUTS change how long the fuzzer, the crash test and the
# power cuts take.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
source scripts/lib.sh
what=${1:-all}

fuzz() {
  # Its own build with clang; warnings are the main build's gate, not this one's.
  if ! CI= CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja "${CCACHE_CMAKE[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_FUZZER=ON -DKELVANE_BUILD_TESTS=OFF \
    -DKELVANE_BUILD_BENCH=OFF >/dev/null || ! cmake --build build-fuzz -j2 --target engine_fuzz; then
    echo "FAIL: the fuzzer did not build"
    return 1
  fi
  # libFuzzer adds what it finds to the corpus it is given: a copy, so the kept one stays.
  rm -rf build-fuzz/corpus
  cp -r tests/fuzz/corpus build-fuzz/corpus
  # Its running account is long: kept in a file, shown when it fails.
  if ! build-fuzz/tests/fuzz/engine_fuzz -runs="${FUZZ_RUNS:-1000000}" -max_len=4096 -seed=1 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus >build-fuzz/log 2>&1; then
    tail -n 60 build-fuzz/log
    echo "FAIL: the fuzzer found an input the engine gets wrong (build-fuzz/crash-*)"
    return 1
  fi
  grep -E '^(Done|stat::)' build-fuzz/log
}

sanitizers() {
  # The short fuzz run takes fewer inputs here: the sanitizers make each slower, and the
  # fuzzer's own stage runs long under them.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_BUILD_BENCH=OFF \
    -DKELVANE_FUZZ_INPUTS=200000 "${CCACHE_CMAKE[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j2
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$PWD/../tests/robustness/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --no-tests=error -j2)
}

crash() {
  bash scripts/build.sh >/dev/null
  bash tests/robustness/crash_test.sh build/src/kelvane-cli "${CRASH_TRIALS:-100}"
}

powercut() {
  bash scripts/build.sh >/dev/null
  local status=0
  bash tests/robustness/power_cut.sh build/src/kelvane-cli "${POWER_CUTS:-24}" || status=$?
  # A machine that cannot cut the power is told so above, and is no failure.
  [ "$status" = 77 ] && return 0
  return "$status"
}

arm() {
  bash scripts/install-deps.sh arm
  mkdir -p build-arm
  # GoogleTest from its Debian sources, built once for ARM; then the scans' tests.
  local gtest=/usr/src/googletest/googletest
  if [ ! -f build-arm/gtest.a ]; then
    aarch64-linux-gnu-g++ -std=c++20 -O2 -I "$gtest/include" -I "$gtest" \
      -c "$gtest/src/gtest-all.cc" -o build-arm/gtest-all.o
    aarch64-linux-gnu-g++ -std=c++20 -O2 -I "$gtest/include" \
      -c "$gtest/src/gtest_main.cc" -o build-arm/gtest_main.o
    ar rcs build-arm/gtest.a build-arm/gtest-all.o build-arm/gtest_main.o
  fi
  aarch64-linux-gnu-g++ -std=c++20 -O2 -static -pthread -I src/core -I "$gtest/include" \
    tests/core/rewrite/scan_test.cpp src/core/rewrite/output_buffer.cpp build-arm/gtest.a \
    -o build-arm/scan_tests
  # The blocks built must be NEON's, not the plain ones.
  local macros
  macros=$(aarch64-linux-gnu-g++ -std=c++20 -I src/core -dM -E -x c++ - <<<'#include "rewrite/simd/block.h"')
  [[ $macros == *KELVANE_BLOCKS_NEON* ]] || { echo "FAIL: the ARM build did not take NEON"; return 1; }
  qemu-aarch64 build-arm/scan_tests --gtest_brief=1
}

case $what in
  arm) arm ;;
  fuzz) fuzz ;;
  sanitizers) sanitizers ;;
  crash) crash ;;
  powercut) powercut ;;
  all) fuzz && sanitizers && crash && powercut && arm ;;
  *) echo "usage: prove.sh [fuzz|sanitizers|crash|powercut|arm]" >&2; exit 2 ;;
esac
