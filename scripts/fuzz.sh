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
FUZZERS="tdf netrecord locationarchive runtimecontainer roadsettings vocals materials worldconfig budgetfile
  consolescript options programcontainer httpconsole websocket httpresponse debugchannel dds inputtimeline btc btdebug"
TARGETS="sampledata"
for name in ${FUZZERS}; do TARGETS="${TARGETS} ${name}_read_fuzzer ${name}_fuzz_seeds"; done
cmake --build build/fuzz -j 8 --target ${TARGETS}
# The fuzzers run side by side, at most eight at a time.
ctest --test-dir build/fuzz -L fuzz -j 8 --output-on-failure
