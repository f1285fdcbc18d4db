#!/usr/bin/env bash
# Installs what is missing, builds the development configuration with the sample data, and runs
# VordaleKwy headless with "-quickboot" (Install -> Init -> Frontend -> Run) in that data folder, mounted as its
# file system, for a number of frames (VORDALE_FRAMES, 300 by default), then shows the program's log; the
# program prints the states it reached, the frames and the mean time per frame. Extra arguments go to the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset development >/dev/null
cmake --build --preset development --target VordaleKwy
root="$(pwd)"
data="${root}/build/development/data"
cd "${data}"
status=0
"${root}/build/development/application/VordaleKwy" "--frames=${VORDALE_FRAMES:-300}" --vfs-fs "${data}" -quickboot "$@" ||
  status=$?
echo "=== ${data}/VordaleKwy.log"
cat VordaleKwy.log 2>/dev/null || true
echo "=== VordaleKwy exited with ${status}"
exit "${status}"
