#!/usr/bin/env bash
# Installs what is missing, builds the development configuration with the sample data, and runs
# VordaleKwy headless with "-quickboot" (Install -> Init -> Frontend -> Run) in that data folder, mounted as its
# file system, for a number of frames (VORDALE_FRAMES, 300 by default). The program's own output is shown
# once, as it runs; it ends with the states it reached, the frames and the mean update time per frame. Its
# log stays in the data folder. Extra arguments go to the program. The development build is configured by
# its preset alone, exactly as scripts/test.sh configures it, so running both builds the code once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset development >/dev/null
cmake --build --preset development --target VordaleKwy
root="$(pwd)"
data="${root}/build/development/data"
log="${data}/VordaleKwy.log"
cd "${data}"
# A log left by an earlier run must not pass for this run's.
rm -f "${log}"
status=0
"${root}/build/development/application/VordaleKwy" "--frames=${VORDALE_FRAMES:-300}" --vfs-fs "${data}" -quickboot "$@" ||
  status=$?
if [ -f "${log}" ]; then
  echo "=== The log of this run: ${log}"
fi
echo "=== VordaleKwy exited with ${status}"
exit "${status}"
