#!/usr/bin/env bash
# Builds the release packages of both architectures into dist/ and checks them, then a signed
# 32-bit one, with a certificate made for the run, into a scratch folder:
#   scripts/test-windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/package-windows.sh win64 win32
version=$(sed -n 's/^project(db_install_pos VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scripts/check-windows-package.sh "dist/db_install_pos-$version-win64.zip" \
  "dist/db_install_pos-$version-win32.zip"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  -subj "/CN=db_install_pos test signer" -days 2 2>/dev/null
# A password with characters a shell or a command line would bend.
password='pw; "$x'
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" \
  -out "$scratch/signer.pfx" -passout fd:3 3<<<"$password"
DBINSTALL_DIST=$scratch/dist DBINSTALL_SIGN_PFX=$scratch/signer.pfx \
  DBINSTALL_SIGN_PASSWORD=$password scripts/package-windows.sh win32 >/dev/null
scripts/check-windows-package.sh --signed-by "$scratch/cert.pem" \
  "$scratch/dist/db_install_pos-$version-win32.zip"
