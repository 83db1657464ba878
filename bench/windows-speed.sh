#!/usr/bin/env bash
# Prints the same job's time on Linux and on Windows (the release under
# wine64) side by side: 32 KB write+verify to a real-time virtual VM32C100 at
# 115200 baud, and the same unpaced, three runs each. The time is the job's
# own ("seconds" of --json: connect, write, verify), so wine's start-up is
# not in it.
#   bash bench/windows-speed.sh     (after scripts/build.sh and scripts/build-windows.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VERSION=$(sed -n 's/^project(vmisp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ZIP=$ROOT/dist/windows/VMISP-$VERSION-win64.zip
SIM=$ROOT/build/bin/vm32sim
LINUX_CLI=$ROOT/build/bin/vmisp-cli
[ -f "$ZIP" ] && [ -x "$SIM" ] || { echo "build first: scripts/build.sh and scripts/build-windows.sh"; exit 1; }
WORK=$(mktemp -d /tmp/vmisp-speed.XXXXXX)
source scripts/wine-env.sh

"$WINE" wineboot --init > /dev/null 2>&1
(cd "$WORK" && unzip -q "$ZIP")
WIN_CLI=$WORK/VMISP-$VERSION/vmisp-cli.exe
head -c 32768 /dev/urandom > "$WORK/fw32k.bin"

com_chip 5 VM32C100 --pace
com_chip 6 VM32C100
"$WINESERVER" -k 2>/dev/null; sleep 1

seconds() { sed -n 's/.*"seconds": *\([0-9.]*\).*/\1/p' | head -1; }
job() { # port file program...
  local port=$1 file=$2; shift 2
  "$@" -p "$port" -c VM32C100 write "$file" --address 0x08000000 --verify --json 2>/dev/null | tr -d '\n' | seconds
}
for chipkind in paced fast; do
  n=5; [ "$chipkind" = fast ] && n=6
  linux=() windows=()
  for _ in 1 2 3; do
    linux+=("$(job "$WORK/chip$n" "$WORK/fw32k.bin" "$LINUX_CLI")")
    windows+=("$(cd "$WORK" && job "COM$n" "Z:${WORK//\//\\}\\fw32k.bin" "$WINE" "$WIN_CLI")")
  done
  ratio=$(awk -v w="${windows[*]}" -v l="${linux[*]}" 'BEGIN { n = split(w, a, " "); split(l, b, " ");
          for (i = 1; i <= n; i++) { sw += a[i]; sl += b[i] } if (sl > 0) printf "%.3f", sw / sl; else print "?" }')
  echo "32 KB write+verify, $chipkind chip: Linux ${linux[*]} s; Windows (wine) ${windows[*]} s; Windows/Linux $ratio"
done
