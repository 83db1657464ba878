#!/usr/bin/env bash
# Builds the Debian package into build-deb/: programs for /usr, the system
# default settings in /etc/xdg/vmisp, no tests.
#   bash scripts/package.sh        -> build-deb/vmisp_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_SYSCONFDIR=/etc -DVMISP_BUILD_TESTS=OFF > /dev/null
cmake --build build-deb -j"$(nproc)" --target vmisp vmisp-cli vmisp_c vmisp_man
(cd build-deb && cpack -G DEB > /dev/null)
ls build-deb/*.deb
