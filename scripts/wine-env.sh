# Sourced by the scripts that run the Windows release under wine64 beside
# virtual chips (scripts/test-windows.sh, bench/windows-speed.sh): a Wine
# prefix in $WORK, the Wine programs, and chips mapped to COM ports. The
# caller sets WORK and SIM first; VMISP_WIN_KEEP=1 keeps $WORK at the end.
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
WINESERVER=$(dirname "$WINE")/wineserver
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  "$WINESERVER" -k 2> /dev/null
  wait 2> /dev/null
  [ -n "${VMISP_WIN_KEEP:-}" ] && echo "kept: $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

# com_chip N MODEL [vm32sim options]: a chip behind the fixed path
# $WORK/chipN that Wine's port table maps to COMN. Wine lists a port in the
# device map and the DOS names only when it comes from
# HKLM\Software\Wine\Ports (a bare dosdevices link opens, but nothing lists
# it). Restart the wineserver after the last one for Wine to take them.
com_chip() {
  local n=$1 model=$2; shift 2
  "$SIM" --model "$model" --link "$WORK/chip$n" "$@" > "$WORK/chip$n.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$WORK/chip$n" ] && break; sleep 0.1; done
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$WORK/chip$n" /f > /dev/null 2>&1
}
