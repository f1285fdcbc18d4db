#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: in the development
# configuration, in the address+undefined-behaviour sanitizer build and in the final configuration
# (no log, no asserts). Fails on any warning, failing test or sanitizer error. Each build is configured
# by its preset alone (warnings are errors there), as scripts/run.sh configures the development build, so
# a build that run.sh made is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in development sanitize final; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
