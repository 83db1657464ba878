#!/usr/bin/env bash
# Installs what is missing and builds VMISP into build/.
#   bash scripts/build.sh [TARGET ...]   (default: everything, tests included)
#   VMISP_WERROR=ON bash scripts/build.sh   warnings fail the build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# VMISP_WERROR=ON (as CI sets it) makes every compiler warning an error.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVMISP_WERROR="${VMISP_WERROR:-OFF}" > /dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
