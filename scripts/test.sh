#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: in the development
# configuration, in the address+undefined-behaviour sanitizer build and in the final configuration
# (no log, no asserts). Fails on any warning, failing test or sanitizer error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
WERROR=-DVORDALE_WERROR=ON
for preset in development sanitize final; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" ${WERROR} >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
