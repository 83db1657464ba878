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
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
WINESERVER=$(dirname "$WINE")/wineserver
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  "$WINESERVER" -k 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

"$WINE" wineboot --init > /dev/null 2>&1
(cd "$WORK" && unzip -q "$ZIP")
WIN_CLI=$WORK/VMISP-$VERSION/vmisp-cli.exe
head -c 32768 /dev/urandom > "$WORK/fw32k.bin"

# chip NAME [options]: a virtual chip behind $WORK/NAME
chip() {
  local name=$1; shift
  "$SIM" --model VM32C100 --link "$WORK/$name" "$@" > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$WORK/$name" ] && break; sleep 0.1; done
}
chip paced --pace
chip fast
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$WORK/paced" /f > /dev/null 2>&1
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM6 /t REG_SZ /d "$WORK/fast" /f > /dev/null 2>&1
"$WINESERVER" -k 2>/dev/null; sleep 1

seconds() { sed -n 's/.*"seconds": *\([0-9.]*\).*/\1/p' | head -1; }
job() { # port file program...
  local port=$1 file=$2; shift 2
  "$@" -p "$port" -c VM32C100 write "$file" --address 0x08000000 --verify --json 2>/dev/null | tr -d '\n' | seconds
}
for chipkind in paced fast; do
  com=COM5; [ "$chipkind" = fast ] && com=COM6
  linux=() windows=()
  for _ in 1 2 3; do
    linux+=("$(job "$WORK/$chipkind" "$WORK/fw32k.bin" "$LINUX_CLI")")
    windows+=("$(cd "$WORK" && job "$com" "Z:${WORK//\//\\}\\fw32k.bin" "$WINE" "$WIN_CLI")")
  done
  ratio=$(awk -v w="${windows[*]}" -v l="${linux[*]}" 'BEGIN { n = split(w, a, " "); split(l, b, " ");
          for (i = 1; i <= n; i++) { sw += a[i]; sl += b[i] } if (sl > 0) printf "%.3f", sw / sl; else print "?" }')
  echo "32 KB write+verify, $chipkind chip: Linux ${linux[*]} s; Windows (wine) ${windows[*]} s; Windows/Linux $ratio"
done
