#!/usr/bin/env bash
# Builds the Windows release on this Debian machine: a static vmisp.exe and
# vmisp-cli.exe cross-compiled with mingw-w64, the NSIS installer and the
# portable zip, in dist/windows/:
#   VMISP-<version>-setup.exe   VMISP-<version>-win64.zip
#   bash scripts/build-windows.sh
# The toolchain (static Qt, libusb) is built once into ~/.cache/vmisp-windows
# or $VMISP_WIN_CACHE (about an hour on two cores the first time); later runs
# rebuild only VMISP. VMISP_WIN_PREFIX names a toolchain of your own instead.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
stamp() { echo "[$(date +%H:%M:%S)] $*" >&2; }
t0=$SECONDS

PREFIX=${VMISP_WIN_PREFIX:-$(bash scripts/windows-toolchain.sh | tail -1)}
stamp "toolchain: $PREFIX ($((SECONDS - t0)) s)"

# The host's tools draw the images and build the translations: the Linux
# build's svg2png, and lrelease from Debian's Qt tools.
t1=$SECONDS
bash scripts/build.sh svg2png > /dev/null
stamp "host tools: $((SECONDS - t1)) s"

t1=$SECONDS
BUILD=$ROOT/build-win
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DVMISP_WIN_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DVMISP_HOST_SVG2PNG="$ROOT/build/tools/svg2png" -DVMISP_WERROR="${VMISP_WERROR:-OFF}" > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target vmisp vmisp-cli
stamp "VMISP for Windows: $((SECONDS - t1)) s"

VERSION=$(sed -n 's/^project(vmisp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
OUT=$ROOT/dist/windows
STAGE=$BUILD/stage/VMISP-$VERSION
rm -rf "$STAGE" && mkdir -p "$STAGE/licenses"
x86_64-w64-mingw32-strip -o "$STAGE/vmisp.exe" "$BUILD/bin/vmisp.exe"
x86_64-w64-mingw32-strip -o "$STAGE/vmisp-cli.exe" "$BUILD/bin/vmisp-cli.exe"
# Text files in the Windows line ending, so Notepad shows them right.
crlf() { sed 's/\r*$/\r/' "$1" > "$2"; }
crlf app/configure.ini "$STAGE/configure.ini"
crlf dist/windows/README-Windows.txt "$STAGE/README-Windows.txt"
cp "$BUILD/dist/windows/vmisp.ico" "$STAGE/"
# Qt's own Chinese (file dialogs, standard buttons), from Debian's
# qttranslations5-l10n of the same Qt: .qm files are the same on every system.
mkdir -p "$STAGE/translations"
cp /usr/share/qt5/translations/qtbase_zh_CN.qm "$STAGE/translations/"
cp -r "$PREFIX/licenses/." "$STAGE/licenses/"
crlf LICENSE "$STAGE/licenses/VMISP.txt"
src_version() { sed -n 's/^Version: //p' "$1"/*.dsc 2>/dev/null | head -1; }
WORK=$(dirname "$PREFIX")/work
sed -e "s/@VERSION@/$VERSION/" \
    -e "s/@QT_VERSION@/$(src_version "$WORK/qtbase")/" \
    -e "s/@QTSVG_VERSION@/$(src_version "$WORK/qtsvg")/" \
    -e "s/@LIBUSB_VERSION@/$(src_version "$WORK/libusb")/" dist/windows/NOTICE.txt.in > "$STAGE/NOTICE.tmp"
crlf "$STAGE/NOTICE.tmp" "$STAGE/NOTICE.txt" && rm "$STAGE/NOTICE.tmp"

ZIP=$OUT/VMISP-$VERSION-win64.zip
SETUP=$OUT/VMISP-$VERSION-setup.exe
rm -f "$ZIP" "$SETUP"
(cd "$(dirname "$STAGE")" && zip -qr -X "$ZIP" "$(basename "$STAGE")")
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$SETUP" dist/windows/installer.nsi
stamp "installer and zip: $(du -h "$SETUP" | cut -f1) and $(du -h "$ZIP" | cut -f1)"
stamp "all: $((SECONDS - t0)) s"
ls -l "$SETUP" "$ZIP"
