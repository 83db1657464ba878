#!/usr/bin/env bash
# Builds the Windows release on this Debian machine: a static vmisp.exe and
# vmisp-cli.exe cross-compiled with mingw-w64, the NSIS installer and the
# portable zip, in dist/windows/:
#   VMISP-<version>-setup.exe   VMISP-<version>-win64.zip
#   VMISP-<version>-source.zip  (also inside both: the source they were built from)
#   bash scripts/build-windows.sh
# The toolchain (static Qt, libusb) is built once into ~/.cache/vmisp-windows
# or $VMISP_WIN_CACHE the first time; later runs rebuild only VMISP.
# VMISP_WIN_PREFIX names a toolchain of your own instead, and VMISP_JOBS how
# many compilers run at once (default: one per core).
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
cmake --build "$BUILD" -j"${VMISP_JOBS:-$(nproc)}" --target vmisp vmisp-cli vmisp_c
stamp "VMISP for Windows: $((SECONDS - t1)) s"

VERSION=$(sed -n 's/^project(vmisp VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# VMISP's own source goes with the release, as this build was made from it:
# what a user needs to relink against a Qt or libusb of their own. In a git
# checkout that is the tracked files as they stand, named by the commit; a
# tree built from such an archive names the commit the archive names.
if git rev-parse -q --verify HEAD > /dev/null 2>&1; then
  COMMIT=$(git rev-parse HEAD)
  EPOCH=$(git log -1 --format=%ct)
  git diff --quiet HEAD -- || COMMIT="$COMMIT, with changes not yet committed (in the archive too)"
  list_sources() { git -c core.quotepath=off ls-files | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done; }
else
  COMMIT="$(cat SOURCE-COMMIT 2> /dev/null || echo unknown), rebuilt from its source archive"
  EPOCH=${SOURCE_DATE_EPOCH:-0}
  list_sources() { find . -type f ! -path './.git/*' ! -path './build*' ! -path './dist/windows/VMISP-*' | sed 's|^\./||'; }
fi
# Tools that stamp the time (strip, on a PE file) take this one instead.
export SOURCE_DATE_EPOCH=$EPOCH
OUT=$ROOT/dist/windows
STAGE=$BUILD/stage/VMISP-$VERSION
rm -rf "$STAGE" && mkdir -p "$STAGE/licenses"
x86_64-w64-mingw32-strip -o "$STAGE/vmisp.exe" "$BUILD/bin/vmisp.exe"
x86_64-w64-mingw32-strip -o "$STAGE/vmisp-cli.exe" "$BUILD/bin/vmisp-cli.exe"
# The library for programs of the user's own: the DLL beside the programs,
# its header and import library, and the Python package over it.
x86_64-w64-mingw32-strip -o "$STAGE/vmisp.dll" "$BUILD/bin/vmisp.dll"
mkdir -p "$STAGE/sdk/include" "$STAGE/sdk/lib" "$STAGE/python/vmisp"
cp library/vmisp.h "$STAGE/sdk/include/"
cp "$(find "$BUILD" -name vmisp.lib | head -1)" "$STAGE/sdk/lib/vmisp.lib"
cp python/vmisp/__init__.py "$STAGE/python/vmisp/"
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

SRCZIP=VMISP-$VERSION-source.zip
mkdir -p "$STAGE/source"
printf '%s\n' "${COMMIT%%,*}" > "$BUILD/SOURCE-COMMIT"
{ list_sources | grep -vx SOURCE-COMMIT; echo SOURCE-COMMIT; } |
  python3 scripts/release-zip.py "$STAGE/source/$SRCZIP" "$EPOCH" "VMISP-$VERSION" "SOURCE-COMMIT=$BUILD/SOURCE-COMMIT"

# The exact source packages the toolchain was built from, and where Debian
# keeps every version of them for good.
dsc_version() { sed -n 's/^Version: //p' $1 2>/dev/null | head -1; }
WORK=$(dirname "$PREFIX")/work
QT_V=$(dsc_version "$WORK/qtbase/*.dsc"); SVG_V=$(dsc_version "$WORK/qtsvg/*.dsc")
USB_V=$(dsc_version "$WORK/libusb/*.dsc"); SPD_V=$(dsc_version "$WORK/headers/spdlog_*.dsc")
FMT_V=$(dsc_version "$WORK/headers/fmtlib_*.dsc")
url() { echo "https://snapshot.debian.org/package/$1/${2//+/%2B}/"; }
sed -e "s|@VERSION@|$VERSION|g" -e "s|@COMMIT@|$COMMIT|" -e "s|@SOURCE_ZIP@|$SRCZIP|" \
    -e "s|@QT_VERSION@|${QT_V:-unknown}|g" -e "s|@QTSVG_VERSION@|${SVG_V:-unknown}|g" \
    -e "s|@LIBUSB_VERSION@|${USB_V:-unknown}|g" -e "s|@SPDLOG_VERSION@|${SPD_V:-unknown}|g" \
    -e "s|@FMT_VERSION@|${FMT_V:-unknown}|g" \
    -e "s|@QT_URL@|$(url qtbase-opensource-src "$QT_V")|" -e "s|@QTSVG_URL@|$(url qtsvg-opensource-src "$SVG_V")|" \
    -e "s|@LIBUSB_URL@|$(url libusb-1.0 "$USB_V")|" dist/windows/NOTICE.txt.in > "$BUILD/NOTICE.txt"
crlf "$BUILD/NOTICE.txt" "$STAGE/NOTICE.txt"

# The same bytes from the same tree: every file dated by the commit, the zip
# in name order, no link time in the programs.
find "$STAGE" -exec touch -h -d "@$EPOCH" {} +
ZIP=$OUT/VMISP-$VERSION-win64.zip
SETUP=$OUT/VMISP-$VERSION-setup.exe
rm -f "$ZIP" "$SETUP"
(cd "$STAGE" && find . -type f | sed 's|^\./||' | python3 "$ROOT/scripts/release-zip.py" "$ZIP" "$EPOCH" "VMISP-$VERSION")
cp "$STAGE/source/$SRCZIP" "$OUT/$SRCZIP"
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$SETUP" dist/windows/installer.nsi
stamp "installer and zip: $(du -h "$SETUP" | cut -f1) and $(du -h "$ZIP" | cut -f1)"
stamp "all: $((SECONDS - t0)) s"
ls -l "$SETUP" "$ZIP" "$OUT/$SRCZIP"
