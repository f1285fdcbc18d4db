#!/usr/bin/env bash
# Installs what is missing, builds the development configuration and runs VordaleKwy headless on the
# bundled sample data. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset development >/dev/null
cmake --build --preset development --target VordaleKwy
exec build/development/application/VordaleKwy "$@"
