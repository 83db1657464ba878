#!/usr/bin/env bash
# Builds, once, what the Windows release links against: a static Qt 5.15
# (qtbase, qtsvg), libusb, and the spdlog and fmt headers for x86_64-w64-mingw32,
# from Debian's own source packages. Prints the install prefix on its last line.
#   bash scripts/windows-toolchain.sh
#   VMISP_WIN_CACHE=/somewhere bash scripts/windows-toolchain.sh
# The first run takes a while (qtbase is nearly all of it; docs/development.md
# gives the time measured on two cores); later runs find the result in the
# cache and return at once. VMISP_JOBS sets how many compilers run at once
# (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

bash scripts/install-deps.sh windows >&2
# The posix flavour: std::thread and std::mutex need winpthreads.
$SUDO update-alternatives --set x86_64-w64-mingw32-g++ /usr/bin/x86_64-w64-mingw32-g++-posix > /dev/null
$SUDO update-alternatives --set x86_64-w64-mingw32-gcc /usr/bin/x86_64-w64-mingw32-gcc-posix > /dev/null

# Source packages come through a deb-src entry of our own, added for this step
# and removed again, so the machine's apt sources are left as they were. The
# name is this run's own: two builds at once do not remove each other's entry.
SRC_LIST=/etc/apt/sources.list.d/vmisp-windows-src-$$.sources
fetch_sources() {
  local into=$1; shift
  mkdir -p "$into"
  if [ ! -f "$SRC_LIST" ]; then
    $SUDO tee "$SRC_LIST" > /dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    trap '$SUDO rm -f "$SRC_LIST"; $SUDO apt-get update -qq || true' EXIT
    $SUDO apt-get update -qq
  fi
  (cd "$into" && apt-get source -qq "$@")
}

# The versions Debian would install: the cache is keyed by them, whether or
# not the binary packages are on this machine.
candidate() { apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p'; }

MINGW_VER=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
QT_VER=$(candidate qtbase5-dev)
USB_VER=$(candidate libusb-1.0-0-dev)
CACHE=${VMISP_WIN_CACHE:-$HOME/.cache/vmisp-windows}
# No colon in the folder's name (an epoch has one): search paths split on it.
KEY=$(echo "qt-${QT_VER}_libusb-${USB_VER}_mingw-${MINGW_VER}" | tr ':' '.')
PREFIX="$CACHE/$KEY/prefix"
WORK="$CACHE/$KEY/work"
mkdir -p "$PREFIX" "$WORK"
HOST=x86_64-w64-mingw32
JOBS=${VMISP_JOBS:-$(nproc)}

stamp() { echo "[$(date +%H:%M:%S)] $*" >&2; }
timed() {
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  stamp "$name: $((SECONDS - t0)) s"
  echo "$name $((SECONDS - t0))" >> "$CACHE/$KEY/timings"
}

build_libusb() {
  [ -f "$PREFIX/lib/libusb-1.0.a" ] && return 0
  rm -rf "$WORK/libusb" && fetch_sources "$WORK/libusb" libusb-1.0
  local src; src=$(find "$WORK/libusb" -maxdepth 1 -mindepth 1 -type d | head -1)
  (cd "$src" && { [ -x configure ] || autoreconf -fi > /dev/null; } &&
     ./configure -q --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared \
       --disable-udev > /dev/null &&
     make -s -j"$JOBS" > /dev/null && make -s install > /dev/null)
}

build_qtbase() {
  [ -f "$PREFIX/lib/libQt5Widgets.a" ] && [ -f "$PREFIX/plugins/platforms/libqwindows.a" ] && return 0
  rm -rf "$WORK/qtbase" && fetch_sources "$WORK/qtbase" qtbase-opensource-src
  local src; src=$(find "$WORK/qtbase" -maxdepth 1 -mindepth 1 -type d | head -1)
  mkdir -p "$WORK/qtbase-build"
  # Debian's source leaves out the Wintab header, so tablet input is off: the
  # platform plugin builds without it and VMISP has no use for a pen.
  (cd "$WORK/qtbase-build" && "$src/configure" -opensource -confirm-license \
     -prefix "$PREFIX" -xplatform win32-g++ -device-option CROSS_COMPILE=$HOST- \
     -static -static-runtime -release -nomake examples -nomake tests \
     -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype \
     -qt-pcre -qt-harfbuzz -no-sql-sqlite -no-feature-tabletevent \
     > configure.log 2>&1 \
     || { tail -40 configure.log; exit 1; })
  (cd "$WORK/qtbase-build" && make -j"$JOBS" > make.log 2>&1 || { tail -60 make.log; exit 1; }
   make install > install.log 2>&1)
}

build_qtsvg() {
  [ -f "$PREFIX/lib/libQt5Svg.a" ] && return 0
  rm -rf "$WORK/qtsvg" && fetch_sources "$WORK/qtsvg" qtsvg-opensource-src
  local src; src=$(find "$WORK/qtsvg" -maxdepth 1 -mindepth 1 -type d | head -1)
  (cd "$src" && "$PREFIX/bin/qmake" > /dev/null && make -j"$JOBS" > make.log 2>&1 \
     || { tail -40 make.log; exit 1; }; make install > /dev/null)
}

# spdlog and fmt are used as headers alone (SPDLOG_HEADER_ONLY, FMT_HEADER_ONLY):
# nothing of theirs needs compiling ahead.
take_headers() {
  [ -f "$PREFIX/include/spdlog/spdlog.h" ] && [ -f "$PREFIX/include/fmt/format.h" ] && return 0
  rm -rf "$WORK/headers" && fetch_sources "$WORK/headers" spdlog fmtlib
  local spd fmt
  spd=$(find "$WORK/headers" -maxdepth 1 -mindepth 1 -type d -name 'spdlog-*' | head -1)
  fmt=$(find "$WORK/headers" -maxdepth 1 -mindepth 1 -type d -name 'fmtlib-*' | head -1)
  mkdir -p "$PREFIX/include"
  cp -r "$spd/include/spdlog" "$fmt/include/fmt" "$PREFIX/include/"
  # Debian's fmt is newer than the copy spdlog bundles: use it.
  rm -rf "$PREFIX/include/spdlog/fmt/bundled"
}

# The licences and notices of everything the programs carry, for the
# installer and the zip. The stamp names this step's version: a cache made by
# an older script gathers them again.
take_licences() {
  local into="$PREFIX/licenses"
  [ -f "$PREFIX/.licences-2" ] && return 0
  local qt svg usb spd fmt
  qt=$(find "$WORK/qtbase" -maxdepth 1 -mindepth 1 -type d | head -1)
  svg=$(find "$WORK/qtsvg" -maxdepth 1 -mindepth 1 -type d | head -1)
  usb=$(find "$WORK/libusb" -maxdepth 1 -mindepth 1 -type d | head -1)
  spd=$(find "$WORK/headers" -maxdepth 1 -mindepth 1 -type d -name 'spdlog-*' | head -1)
  fmt=$(find "$WORK/headers" -maxdepth 1 -mindepth 1 -type d -name 'fmtlib-*' | head -1)
  rm -rf "$into" && mkdir -p "$into/qtbase" "$into/libusb" "$into/spdlog" "$into/fmt" "$into/mingw-w64"
  cp "$qt"/LICENSE.LGPL3 "$qt"/LICENSE.GPL3 "$qt"/LICENSE.GPL2 "$into/qtbase/"
  # What Qt carries of others' code, each piece with its own terms.
  python3 scripts/windows-notices.py "$qt" "$svg" "$into"
  cp "$usb/COPYING" "$into/libusb/"
  cp "$spd/LICENSE" "$into/spdlog/"
  cp "$fmt/LICENSE.rst" "$into/fmt/"
  # winpthreads and the rest of the mingw-w64 runtime are linked in too; the
  # GCC runtime comes under its Runtime Library Exception.
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$into/mingw-w64/copyright.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$into/mingw-w64/gcc-copyright.txt"
  touch "$PREFIX/.licences-2"
}

timed headers take_headers
timed libusb build_libusb
timed qtbase build_qtbase
timed qtsvg build_qtsvg
timed licences take_licences
echo "$PREFIX"
