#!/usr/bin/env bash
# Builds the .deb, installs it with apt, runs the installed tools and removes
# the package again (with its configuration). Needs root: meant for a
# throw-away machine such as CI.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: needs root to install the package; skipped"
  exit 0
fi
bash scripts/package.sh
deb=$(ls build-deb/vmisp_*.deb | head -n1)
export DEBIAN_FRONTEND=noninteractive
# apt reads a local package by a path with a slash in it.
if ! apt-get install -y --no-install-recommends "./$deb"; then
  apt-get update
  apt-get install -y --no-install-recommends "./$deb"
fi
trap 'apt-get purge -y vmisp > /dev/null' EXIT
/usr/bin/vmisp-cli --version
/usr/bin/vmisp-cli ports
# The library for programs of the user's own: Debian's Python finds the
# package and the package its libvmisp; a C program builds from pkg-config.
/usr/bin/python3 -c 'import vmisp; print("python vmisp", vmisp.version())'
printf '#include <vmisp.h>\n#include <stdio.h>\nint main(void) { puts(vmisp_version()); return 0; }\n' > /tmp/vmisp-check.c
cc /tmp/vmisp-check.c -o /tmp/vmisp-check $(pkg-config --cflags --libs vmisp) && /tmp/vmisp-check
rm -f /tmp/vmisp-check.c /tmp/vmisp-check
test -f /usr/share/applications/vmisp.desktop
test -f /usr/lib/udev/rules.d/70-vmisp.rules || test -f /lib/udev/rules.d/70-vmisp.rules
test -f /etc/xdg/vmisp/configure.ini
# Minimal images may keep dpkg from unpacking man pages; the package must carry them.
# List first: grep -q would stop reading early and pipefail would report
# dpkg-deb's broken pipe as a failure.
contents=$(dpkg-deb -c "$deb")
for page in vmisp.1.gz vmisp-cli.1.gz; do
  grep -F "usr/share/man/man1/$page" <<< "$contents" > /dev/null
done
# The window needs a font with Chinese characters to show any Chinese label.
dpkg-deb -f "$deb" Depends | grep -F 'fonts-wqy-microhei | fonts-noto-cjk' > /dev/null
test -f /usr/share/doc/vmisp/copyright
# What lintian says about the licence file: nothing.
# And no error of lintian's at all (a bogus contact, a missing changelog,
# unstripped programs, a broken description).
if command -v lintian > /dev/null; then
  said=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  tags=$(grep -i copyright <<< "$said" || true)
  errors=$(grep '^E:' <<< "$said" || true)
  if [ -n "$tags$errors" ]; then
    echo "check-package: lintian:"
    echo "$said"
    exit 1
  fi
fi
# The shared MIME database took the package's firmware types in (its trigger).
if command -v update-mime-database > /dev/null; then
  grep -x 'text/x-ihex:\*.hex' /usr/share/mime/globs > /dev/null
  grep -x 'text/x-srecord:\*.s19' /usr/share/mime/globs > /dev/null
fi
echo "check-package: installed, ran and removed $deb"
