#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run the installer.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-gtk-platformtheme libxcb1-dev qt6-translations-l10n
  unixodbc unixodbc-dev tdsodbc freetds-bin
  libssl-dev
  nlohmann-json3-dev
  xvfb xauth x11-apps imagemagick
  fonts-wqy-zenhei
  g++-mingw-w64-x86-64-posix wine wine64 fonts-arphic-uming fonts-arphic-ukai
  g++-mingw-w64-i686-posix wine32:i386 tdsodbc:i386
  fonts-arphic-gbsn00lp
  libfontconfig-dev
  time procps hyperfine python3 zip osslsigncode openssl
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The 32-bit Windows build runs under Wine's 32-bit half, whose ODBC is the host's i386
# unixODBC and FreeTDS: Debian's i386 packages, through multiarch.
added_architecture=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  added_architecture=true
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})) || $added_architecture; then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
    install -y -qq "${missing[@]}" >/dev/null
fi

# The session names its ODBC driver "FreeTDS"; tdsodbc registers it unless told otherwise.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  "${sudo_cmd[@]}" odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
fi
