#!/usr/bin/env bash
# The window tests under AddressSanitizer: a use of freed memory as the window
# closes, or anywhere else they reach, fails them. Builds into build-asan/.
#   bash scripts/test-asan.sh [CTEST ARGS ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Qt's own start-up allocations are never freed: leaks are not what this run looks for.
export ASAN_OPTIONS=detect_leaks=0
flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address > /dev/null
tests=(tst_main_window tst_window_pages tst_window_daily tst_window_terminal)
targets=()
for t in "${tests[@]}" vm32sim; do
  targets+=(--target "$t")
done
cmake --build build-asan -j"$(nproc)" "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure -R "^($(IFS='|'; echo "${tests[*]}"))\$" "$@"
