#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the development configuration
# and in the address+undefined-behaviour sanitizer build. Fails on any failing test or sanitizer error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
WERROR=-DVORDALE_WERROR=ON
for preset in development sanitize; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" ${WERROR} >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
