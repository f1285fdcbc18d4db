#!/usr/bin/env bash
# Installs what is missing (with the benchmarks' own packages), builds the bench preset and runs every
# benchmark program; each measures our code beside a well-known peer and prints the ratio. Extra
# arguments go to each benchmark program (e.g. --benchmark_filter=REGEX).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake --preset bench >/dev/null
cmake --build --preset bench
for program in build/bench/bench/*_bench; do
  echo "=== ${program##*/}"
  "${program}" "$@"
done
