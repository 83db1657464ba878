#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the programs, the desktop entry, the icon, the udev rule, the man pages, the
# completion and the system default settings; the "sim" component apart.
#   check_install_tree.sh BUILD_DIR
set -euo pipefail
# Pipes end in a grep that reads all its input: grep -q would stop early and
# pipefail would count the writer's broken pipe as a failure.
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() { [ -e "$prefix/$1" ] || fail "missing $1"; }

cmake --install "$build" --prefix "$prefix" > /dev/null

for f in bin/vmisp bin/vmisp-cli etc/xdg/vmisp/configure.ini \
         share/applications/vmisp.desktop share/icons/hicolor/scalable/apps/vmisp.svg \
         lib/udev/rules.d/70-vmisp.rules share/man/man1/vmisp.1.gz share/man/man1/vmisp-cli.1.gz \
         share/man/zh_CN/man1/vmisp.1.gz share/man/zh_CN/man1/vmisp-cli.1.gz share/mime/packages/vmisp.xml \
         share/bash-completion/completions/vmisp-cli share/doc/vmisp/copyright share/doc/vmisp/changelog.gz; do
  need "$f"
done
[ -x "$prefix/bin/vmisp-cli" ] && "$prefix/bin/vmisp-cli" --version | grep '^vmisp-cli ' > /dev/null \
  || fail "installed vmisp-cli does not run"

# The virtual chip is not part of the default install.
for f in bin/vm32sim; do
  [ ! -e "$prefix/$f" ] || fail "$f installed without the sim component"
done
if find "$prefix" -name 'libusb-1.0.so*' | grep . > /dev/null; then
  fail "the libusb stand-in installed without the sim component"
fi

if out=$(desktop-file-validate "$prefix/share/applications/vmisp.desktop" 2>&1); [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
grep -qx 'Name\[zh_CN\]=.*' "$prefix/share/applications/vmisp.desktop" || fail "no Chinese name"
grep -qx 'Categories=Development;Electronics;' "$prefix/share/applications/vmisp.desktop" || fail "categories"
grep -qx 'Icon=vmisp' "$prefix/share/applications/vmisp.desktop" || fail "icon name"
grep -qx 'Exec=vmisp %f' "$prefix/share/applications/vmisp.desktop" || fail "Exec takes no file"
for key in Name Comment Keywords; do
  # A range such as [ -~] means bytes only in the C locale.
  LC_ALL=C grep -qx "$key=[ -~]*" "$prefix/share/applications/vmisp.desktop" || fail "no English $key"
  grep -qx "$key\[zh_CN\]=.*" "$prefix/share/applications/vmisp.desktop" || fail "no Chinese $key"
done
# The window's --help and --version answer without a display.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/vmisp" --version | grep -x 'vmisp [0-9.]*' > /dev/null \
  || fail "vmisp --version"
env -u DISPLAY -u WAYLAND_DISPLAY LANG=en_US.UTF-8 LC_ALL= "$prefix/bin/vmisp" --help | grep '^usage: vmisp ' > /dev/null \
  || fail "vmisp --help in English"
env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 "$prefix/bin/vmisp" --help | grep '^用法：vmisp ' > /dev/null \
  || fail "vmisp --help in Chinese"
# Without a display the window says what to do, in one line.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/vmisp" 2>&1 || true)
[ "$said" = "no display: use vmisp-cli, or set DISPLAY" ] || fail "vmisp without a display said: $said"
# The licence, as Debian reads it.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$prefix/share/doc/vmisp/copyright" \
  || fail "copyright is not machine-readable"
grep -qx 'License: Expat' "$prefix/share/doc/vmisp/copyright" || fail "copyright names no licence"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/vmisp.svg" || fail "the icon is no SVG"

grep -q 'ATTRS{idVendor}=="4e3b", ATTRS{idProduct}=="3509", TAG+="uaccess"' \
  "$prefix/lib/udev/rules.d/70-vmisp.rules" || fail "udev rule"
if command -v udevadm > /dev/null && udevadm verify --help > /dev/null 2>&1; then
  udevadm verify "$prefix/lib/udev/rules.d/70-vmisp.rules" > /dev/null || fail "udevadm verify"
fi

# The pages in English and in Chinese, each with its first heading.
for section in man1:NAME zh_CN/man1:名称; do
  folder=${section%%:*} heading=${section#*:}
  for page in vmisp vmisp-cli; do
    file="$prefix/share/man/$folder/$page.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 > /dev/null || echo "man failed")
    [ -z "$warnings" ] || fail "man $folder $page: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2> /dev/null | grep "^$heading" > /dev/null \
      || fail "man $folder $page renders no $heading"
  done
done

# File managers offer VMISP for the firmware types, which the MIME file defines.
mime=$(grep -x 'MimeType=.*' "$prefix/share/applications/vmisp.desktop" || true)
for type in text/x-ihex text/x-srecord application/x-executable; do
  grep -F "$type;" <<< "$mime" > /dev/null || fail "MimeType lacks $type"
done
for type in text/x-ihex text/x-srecord; do
  grep -F "<mime-type type=\"$type\">" "$prefix/share/mime/packages/vmisp.xml" > /dev/null || fail "no MIME type $type"
done
if command -v update-mime-database > /dev/null; then
  mkdir -p "$prefix/mimedb/packages"
  cp /usr/share/mime/packages/freedesktop.org.xml "$prefix/share/mime/packages/vmisp.xml" "$prefix/mimedb/packages/" 2> /dev/null \
    && { update-mime-database "$prefix/mimedb" > /dev/null 2>&1 || fail "update-mime-database refuses vmisp.xml"; } \
    && { grep -x 'text/x-ihex:\*.hex' "$prefix/mimedb/globs" > /dev/null || fail "*.hex is not text/x-ihex"; }
fi
gzip -dc "$prefix/share/doc/vmisp/changelog.gz" | head -n1 | grep '^vmisp (' > /dev/null || fail "changelog"

bash -n "$prefix/share/bash-completion/completions/vmisp-cli" || fail "completion script syntax"

# The sim component, asked for by name.
cmake --install "$build" --prefix "$prefix" --component sim > /dev/null
need bin/vm32sim
find "$prefix" -path '*/vmisp/usbstub/libusb-1.0.so.0' | grep . > /dev/null || fail "stand-in not in its own folder"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "install tree complete"
