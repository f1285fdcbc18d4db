#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: in the development
# configuration, in the address+undefined-behaviour sanitizer build and in the final configuration
# (no log, no asserts); then the tests of the threaded libraries once more under the thread sanitizer.
# Fails on any warning, failing test or sanitizer error. Each build is configured by its preset alone
# (warnings are errors there), as scripts/run.sh configures the development build, so a build that
# run.sh made is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in development sanitize final; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done

# The libraries that run work on several threads: jobs, files and streaming, memory, threads and locks,
# the update queue, events, servers and their clients, the console, developer tools and physics.
THREADED="cpufragment io corelibs_base corelibs_memory gameworld events network httpasync console devtools physicskit
  physics"
echo "=== tsan ==="
cmake --preset tsan >/dev/null
targets=""
labels=""
for lib in ${THREADED}; do
  targets="${targets} ${lib}_tests"
  labels="${labels:+${labels}|}${lib}"
done
cmake --build --preset tsan --target ${targets}
ctest --preset tsan -L "^(${labels})\$"
