#!/usr/bin/env bash
# Builds the C example of docs/library.md against libvmisp and runs it on a
# virtual chip: the flash, read back by vmisp-cli, is the image byte for byte,
# and the example's own read shows its first bytes.
#   c_example.sh SOURCE_DIR LIB_DIR VM32SIM VMISP_CLI
set -euo pipefail
src=$1 lib=$2 sim=$3 cli=$4
work=$(mktemp -d)
trap 'kill $chip 2> /dev/null; rm -rf "$work"' EXIT
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$src/docs/library.md" > "$work/flash.c"
cc -Wall -Wextra -Werror -std=c99 "$work/flash.c" -o "$work/flash" -I "$src/library" -L "$lib" -lvmisp \
   -Wl,-rpath,"$lib"
"$sim" --model VM32C100 --link "$work/chip" > /dev/null 2>&1 &
chip=$!
for _ in $(seq 300); do [ -e "$work/chip" ] && break; sleep 0.1; done
"$work/flash" "$work/chip" VM32C100 "$src/demo/firmware/app.hex" > "$work/out" 2> "$work/err" ||
  { cat "$work/err"; exit 1; }
cat "$work/out"
image=$src/demo/firmware/app.bin
grep -q "^VM32C100 0x[0-9a-fA-F]*: $(head -c 16 "$image" | od -An -tx1 | tr -s ' ' | sed 's/^ //;s/ $//')$" "$work/out" ||
  { echo "the example's read is not the image's first bytes"; exit 1; }
grep -q "write .*/.* bytes" "$work/err" || { echo "no progress"; cat "$work/err"; exit 1; }
"$cli" -p "$work/chip" -c VM32C100 read 0x08000000 "$(stat -c %s "$image")" --output "$work/flash.bin" > /dev/null 2>&1
cmp "$work/flash.bin" "$image"
echo "byte-exact"
