#!/usr/bin/env bash
# Rebuilds the demo firmware's test data from demo/firmware/ with Debian's
# ARM toolchain: app.elf as the linker leaves it, and app.hex, app.srec and
# app.bin made from it by objcopy. The toolchain is an optional install
# (apt-get install gcc-arm-none-eabi); the tests use the files kept in the
# repository and never need it.
set -euo pipefail
cd "$(dirname "$0")/../demo/firmware"
if ! command -v arm-none-eabi-gcc > /dev/null; then
  echo "arm-none-eabi-gcc is not installed: apt-get install gcc-arm-none-eabi" >&2
  exit 1
fi
arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -Os -g -ffreestanding -nostdlib -Wall -Wextra \
  -ffunction-sections -fdata-sections -Wl,--gc-sections -Wl,--build-id=none \
  -T app.ld app.c -lgcc -o app.elf
arm-none-eabi-objcopy -O ihex app.elf app.hex
arm-none-eabi-objcopy -O srec app.elf app.srec
arm-none-eabi-objcopy -O binary app.elf app.bin
arm-none-eabi-size app.elf
arm-none-eabi-readelf -l app.elf | sed -n '/Program Headers/,/^$/p'
