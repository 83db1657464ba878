#!/usr/bin/env bash
# Installs the Debian packages VMISP needs to build, run and test.
#   bash scripts/install-deps.sh            the Linux build and its tests
#   bash scripts/install-deps.sh windows    and the Windows cross build and its Wine tests
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5svg5-dev
  libusb-1.0-0-dev libxcb1-dev
  libspdlog-dev libfmt-dev
  fonts-wqy-microhei fontconfig
  binutils srecord
  ser2net
  qtwayland5
  desktop-file-utils man-db groff-base dpkg-dev shared-mime-info
  qttranslations5-l10n qttools5-dev-tools
  lintian
  locales
  # The Python package's tests.
  python3 python3-pytest
  # The line's record: SQLite on one PC, PostgreSQL across PCs (the tests
  # start a private server of their own).
  libqt5sql5-sqlite libqt5sql5-psql postgresql
  # The virtual chip runs the flashed program in QEMU (14.5 MB to fetch,
  # 77 MB installed without recommends); without it a stand-in program runs.
  qemu-system-arm
)
# The Windows release: the mingw-w64 compilers (posix threads), NSIS, Wine,
# and what builds Qt and libusb from Debian's source packages and drives the
# window under a virtual display.
if [ "${1:-}" = windows ]; then
  PACKAGES+=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools nsis wine64 zip
    autoconf automake libtool make
    xvfb imagemagick xdotool python3 tmux
  )
fi

# The tests run the programs under English and Chinese locales; glibc falls
# back to C for a locale that is not generated, which would hide what they check.
make_locales() {
  for l in en_US zh_CN; do
    if ! locale -a 2>/dev/null | grep -qix "$l.utf-\?8"; then
      $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
    fi
  done
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt (unattended-upgrades on a fresh Ubuntu) may hold the lock for
# a while: wait for it rather than fail.
APT_WAIT=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${APT_WAIT[@]}" update
$SUDO apt-get "${APT_WAIT[@]}" install -y --no-install-recommends "${missing[@]}"
make_locales
