#!/usr/bin/env bash
# Prints the same job's time from vmisp-cli and from the Python package side
# by side: 32 KB write+verify to a real-time virtual VM32C100 at 115200 baud,
# and the same unpaced, three runs each. vmisp-cli's time is its job's own
# ("seconds" of --json: connect, write, verify); Python's is the same span,
# vmisp.open to the end of write, so neither counts its program's start.
#   bash bench/python-speed.sh     (after scripts/build.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SIM=$ROOT/build/bin/vm32sim
CLI=$ROOT/build/bin/vmisp-cli
LIB=$ROOT/build/lib/libvmisp.so.1
[ -x "$SIM" ] && [ -f "$LIB" ] || { echo "build first: scripts/build.sh"; exit 1; }
WORK=$(mktemp -d /tmp/vmisp-pyspeed.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; wait 2> /dev/null; rm -rf "$WORK"' EXIT
head -c 32768 /dev/urandom > "$WORK/fw32k.bin"
chip() { # name, options
  local name=$1; shift
  "$SIM" --model VM32C100 --link "$WORK/$name" "$@" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$WORK/$name" ] && break; sleep 0.1; done
}
chip paced --pace
chip fast

cli_job() {
  "$CLI" -p "$1" -c VM32C100 write "$WORK/fw32k.bin" --address 0x08000000 --verify --json 2> /dev/null |
    tr -d '\n' | sed -n 's/.*"seconds": *\([0-9.]*\).*/\1/p'
}
python_job() {
  VMISP_LIBRARY=$LIB PYTHONPATH=$ROOT/python /usr/bin/python3 - "$1" "$WORK/fw32k.bin" <<'PY'
import sys, time, vmisp
start = time.monotonic()
with vmisp.open(sys.argv[1], "VM32C100") as chip:
    chip.write(sys.argv[2], address=0x08000000, verify=True)
print(f"{time.monotonic() - start:.3f}")
PY
}
for kind in paced fast; do
  cli=() py=()
  for _ in 1 2 3; do
    cli+=("$(cli_job "$WORK/$kind")")
    py+=("$(python_job "$WORK/$kind")")
  done
  ratio=$(awk -v p="${py[*]}" -v c="${cli[*]}" 'BEGIN { n = split(p, a, " "); split(c, b, " ");
          for (i = 1; i <= n; i++) { sp += a[i]; sc += b[i] } if (sc > 0) printf "%.3f", sp / sc; else print "?" }')
  echo "32 KB write+verify, $kind chip: vmisp-cli ${cli[*]} s; Python ${py[*]} s; Python/vmisp-cli $ratio"
done
