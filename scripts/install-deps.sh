#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Idempotent: installs
# only what is missing, so a second run does not touch the network.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev libdw-dev libmimalloc-dev libjemalloc-dev
  zlib1g-dev libboost-dev rapidjson-dev libexpat1-dev libstb-dev libxxhash-dev libpugixml-dev
  libflatbuffers-dev flatbuffers-compiler
  libcurl4-openssl-dev curl python3 nginx-light
  libdeflate-dev libtbb-dev
  libglm-dev libeigen3-dev
  libbullet-dev
  libsdl2-dev
  liblua5.4-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
