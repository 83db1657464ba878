#!/usr/bin/env bash
# Installs what is missing, builds, and starts the VMISP window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): the VMISP window needs a desktop session."
  echo "The program is built at build/bin/vmisp."
  exit 0
fi
# vmisp.log is written to the working directory.
exec build/bin/vmisp
