#!/usr/bin/env bash
# Installs what is missing, builds, starts a virtual VM32C100 chip and then the
# VMISP window. Without a display the same job runs headless through vmisp-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what this runs; the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh vmisp vmisp-cli vm32sim

# This script's own lines in the tool's language: Chinese for a C, POSIX or
# empty locale and for zh, English for every other (LANGUAGE first).
locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
case $locale in
  ""|C|C.*|POSIX) zh=1 ;;
  *) first=${LANGUAGE:-$locale}; first=${first%%:*}; [[ ${first:-$locale} == zh* ]] && zh=1 || zh=0 ;;
esac
say() { if [ "$zh" = 1 ]; then echo "$1"; else echo "$2"; fi; }

sim_out=$(mktemp)
build/bin/vm32sim --model VM32C100 --pace > "$sim_out" &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$sim_out"
}
trap cleanup EXIT

for _ in $(seq 100); do
  [ -s "$sim_out" ] && break
  sleep 0.1
done
port=$(head -n 1 "$sim_out")
if [ -z "$port" ]; then
  say "虚拟芯片没有启动。" "The virtual chip did not start." >&2
  exit 1
fi
say "虚拟VM32C100（实时，任意波特率，如115200）在$port上服务；" \
    "A virtual VM32C100 (real time, any baud rate, e.g. 115200) serves on $port;"
say "它运行期间会出现在工具的端口列表中。" "it is listed in the tool's port list while it runs."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # vmisp.log is written to the working directory. A display that is named
  # but does not answer makes Qt give up at once, before any window exists.
  errors=$(mktemp)
  status=0
  (build/bin/vmisp) 2> "$errors" || status=$?
  cat "$errors" >&2
  if [ "$status" -eq 0 ] || ! grep -q "no display: use vmisp-cli\|could not connect to display\|Failed to create wl_display" "$errors"; then
    rm -f "$errors"
    exit "$status"
  fi
  rm -f "$errors"
  echo
  say "显示器（DISPLAY=${DISPLAY:-} WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-}）没有应答，窗口无法打开。" \
    "The display (DISPLAY=${DISPLAY:-} WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-}) does not answer, so the window cannot open."
else
  echo
  say "没有找到显示器（DISPLAY和WAYLAND_DISPLAY都未设置），窗口无法打开。" \
    "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
fi
say "改用vmisp-cli在没有窗口的情况下做同样的事：" "Running the same job headless with vmisp-cli instead:"
cli=(build/bin/vmisp-cli -p "$port" -b 115200 -c VM32C100)
echo
echo "\$ vmisp-cli -p $port -b 115200 -c VM32C100 write demo/blink.hex --verify"
"${cli[@]}" write demo/blink.hex --verify
echo
echo "\$ vmisp-cli -p $port -b 115200 -c VM32C100 read 0x08000000 64"
"${cli[@]}" read 0x08000000 64
echo
echo "\$ vmisp-cli -p $port -b 115200 -c VM32C100 ob show"
"${cli[@]}" ob show
echo
# The daily loop: flash the demo firmware, run it, and read what it prints
# (in QEMU when qemu-system-arm is installed, else the chip's stand-in program).
echo "\$ printf 'hello\\r\\n' | vmisp-cli -p $port -b 115200 -c VM32C100 write demo/firmware/app.elf --run --monitor --duration 4"
(sleep 1; printf 'hello\r\n') | "${cli[@]}" write demo/firmware/app.elf --run --monitor --duration 4
