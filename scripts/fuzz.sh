#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, coverage for the
# fuzzer) in build/fuzz and runs every one of them, each for a bounded time on a corpus its seed writer
# made with the project's own writers. A crash, a sanitizer report, a leak or a hang fails the run.
# Usage: scripts/fuzz.sh [seconds per fuzzer, default 10] [fuzzers run side by side, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if ! command -v clang++ >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang
fi
SECONDS_PER_FUZZER="${1:-10}"
PARALLEL="${2:-8}"
case "${SECONDS_PER_FUZZER}${PARALLEL}" in
  *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds per fuzzer] [fuzzers side by side]" >&2; exit 2 ;;
esac
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVORDALE_FUZZ=ON -DVORDALE_TESTS=ON -DVORDALE_FUZZ_SECONDS="${SECONDS_PER_FUZZER}" >/dev/null
# Every target: each fuzz/NAME_read_fuzzer.cpp is one, with its seed writer fuzz/NAME_fuzz_seeds.cpp.
FUZZERS=$(cd fuzz && ls *_read_fuzzer.cpp | sed 's/_read_fuzzer\.cpp$//')
TARGETS="sampledata"
for name in ${FUZZERS}; do TARGETS="${TARGETS} ${name}_read_fuzzer ${name}_fuzz_seeds"; done
cmake --build build/fuzz -j "${PARALLEL}" --target ${TARGETS}
echo "=== fuzzing $(echo ${FUZZERS} | wc -w) targets for ${SECONDS_PER_FUZZER} s each, ${PARALLEL} at a time ==="
ctest --test-dir build/fuzz -L fuzz -j "${PARALLEL}" --output-on-failure
