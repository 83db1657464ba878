#!/usr/bin/env bash
# Runs the whole test suite three times in a row while busy loops (four
# unless a number comes first) keep every core loaded, as on a busy desktop,
# and reports each run.
#   bash scripts/test-under-load.sh [BUSY_LOOPS] [ctest arguments ...]
set -uo pipefail
cd "$(dirname "$0")/.."

runs=3
hogs=4
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  hogs=$1
  shift
fi

bash scripts/build.sh > /dev/null || { echo "build failed"; exit 1; }

pids=()
stop_hogs() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_hogs EXIT
for _ in $(seq "$hogs"); do
  ( while :; do :; done ) &
  pids+=($!)
done

failed=0
for run in $(seq "$runs"); do
  log="build/test-under-load-$run.log"
  start=$(date +%s)
  if bash scripts/test.sh "$@" > "$log" 2>&1; then
    result="passed"
  else
    result="FAILED"
    failed=$((failed + 1))
  fi
  load=$(cut -d' ' -f1 /proc/loadavg)
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  echo "run $run: $result in $(( $(date +%s) - start )) s, load $load: $summary"
  grep -E '^\s+[0-9]+ - ' "$log" | sed 's/^/    /'
done

echo "$((runs - failed)) of $runs runs passed with $hogs busy loops on $(nproc) cores"
[ "$failed" -eq 0 ]
