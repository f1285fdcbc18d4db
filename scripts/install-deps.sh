#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; with "--bench" also those only the
# benchmarks (the bench preset) need. Idempotent: installs only what is missing, so a second run does
# not touch the network. A package that comes with a service (nginx, which one benchmark starts on its
# own temporary configuration) is installed without starting it, and it is not left enabled.
#   scripts/install-deps.sh [--bench]
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libdw-dev
  zlib1g-dev libboost-dev rapidjson-dev libexpat1-dev libstb-dev
  libcurl4-openssl-dev curl python3
  libbullet-dev
  libsdl2-dev
  liblua5.4-dev
)
# The peers the benchmarks measure against, and Google Benchmark itself.
BENCH_PACKAGES=(
  libbenchmark-dev libmimalloc-dev libjemalloc-dev libxxhash-dev libpugixml-dev
  libflatbuffers-dev flatbuffers-compiler libdeflate-dev libtbb-dev libglm-dev libeigen3-dev
  nginx-light
)
# Packages that bring a service with them.
SERVICES=(nginx)

case "${1:-}" in
  "") ;;
  --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [--bench]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"

# While installing, Debian's policy hook tells the packages' scripts not to start any service (exit code
# 101: "action forbidden"). An existing hook is left as it is.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "${policy}" ]; then
  printf '#!/bin/sh\n# Written by scripts/install-deps.sh while it installs packages.\nexit 101\n' |
    $SUDO tee "${policy}" >/dev/null
  $SUDO chmod 755 "${policy}"
  own_policy=1
fi
remove_policy() {
  if [ "${own_policy}" -eq 1 ]; then $SUDO rm -f "${policy}"; fi
}
trap remove_policy EXIT

$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"

# A service installed here is for a benchmark that starts its own copy: not running, not started at boot.
for service in "${SERVICES[@]}"; do
  for p in "${missing[@]}"; do
    case "$p" in "${service}"*)
      if [ -d /run/systemd/system ]; then
        $SUDO systemctl disable --now "${service}" >/dev/null 2>&1 || true
      elif command -v service >/dev/null 2>&1; then
        $SUDO service "${service}" stop >/dev/null 2>&1 || true
      fi
      if command -v update-rc.d >/dev/null 2>&1; then
        $SUDO update-rc.d "${service}" disable >/dev/null 2>&1 || true
      fi
      ;;
    esac
  done
done
