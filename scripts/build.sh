#!/usr/bin/env bash
# Installs what is missing and builds VMISP into build/.
#   bash scripts/build.sh [TARGET ...]   (default: everything, tests included)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
