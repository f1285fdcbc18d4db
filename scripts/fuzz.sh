#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, coverage for the
# fuzzer) in build/fuzz and runs each for a short time. Usage: scripts/fuzz.sh [seconds per fuzzer]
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
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVORDALE_FUZZ=ON -DVORDALE_TESTS=ON -DVORDALE_FUZZ_SECONDS="${SECONDS_PER_FUZZER}" >/dev/null
cmake --build build/fuzz --target tdf_read_fuzzer tdf_fuzz_seeds netrecord_read_fuzzer netrecord_fuzz_seeds \
  locationarchive_read_fuzzer locationarchive_fuzz_seeds
ctest --test-dir build/fuzz -L fuzz --output-on-failure
