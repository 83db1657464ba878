#!/usr/bin/env bash
# Fuzzes the firmware readers (Intel HEX, S-records, ELF) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, each for SECONDS (default
# 60), starting from the demo firmware, and prints the executions of each.
#   bash scripts/fuzz.sh [SECONDS]
# Needs clang (apt-get install clang); builds into build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh
command -v clang++ > /dev/null || { echo "clang++ is not installed: apt-get install clang" >&2; exit 1; }
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DVMISP_FUZZ=ON > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_hex fuzz_srec fuzz_elf
for format in hex srec elf; do
  corpus=build-fuzz/corpus-$format
  mkdir -p "$corpus"
  case $format in
    hex) cp demo/blink.hex demo/firmware/app.hex "$corpus/" ;;
    srec) cp demo/firmware/app.srec "$corpus/" ;;
    elf) cp demo/firmware/app.elf "$corpus/" ;;
  esac
  log=build-fuzz/fuzz-$format.log
  if ! build-fuzz/fuzz/fuzz_$format -artifact_prefix=build-fuzz/ -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$format: FAILED (log $log)"
    exit 1
  fi
  runs=$(grep -E 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  echo "fuzz_$format: $runs executions in $seconds s, no fault (corpus $corpus, log $log)"
done
