#!/usr/bin/env bash
# Builds the Windows build and runs its tests under Wine, in a fresh Wine prefix:
#   scripts/test-windows.sh [--win32] [DIR] [-- CTEST_OPTIONS...]
# Without --win32: the 64-bit build in DIR (default build-windows), every test. With --win32:
# the 32-bit build (default build-windows32) in the same 64-bit prefix, as 32-bit programs
# run on 64-bit Windows (WOW64): the import check, the Windows services and session, the
# window suite and the whole-installation suites.
# The installation tests start the Linux SQL Server stand-in, which the Windows build does
# not make: it is built first in the Linux build directory (build/, or $DBINSTALL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

architecture=()
dir=build-windows
if (($#)) && [ "$1" = "--win32" ]; then
  architecture=(--win32)
  dir=build-windows32
  shift
fi
if (($#)) && [ "$1" != "--" ]; then
  dir=$1
  shift
fi
[ "${1:-}" != "--" ] || shift
ctest_options=("$@")
linux_build=${DBINSTALL_BUILD_DIR:-build}

if [ -f "$linux_build/build.ninja" ]; then
  scripts/build.sh "$linux_build" -- sqlserver_standin
else
  scripts/build.sh "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- sqlserver_standin
fi
standin=$(realpath "$linux_build/standin/server/sqlserver_standin")

scripts/build-windows.sh "${architecture[@]}" "$dir" -DDBINSTALL_STANDIN_BINARY="$standin"

prefix=$(realpath -m "$dir/wineprefix")
scripts/wine-prefix.sh "$prefix"
# Ending the prefix's server also ends the Xvfb display scripts/wine-run.sh gave it.
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$dir" --output-on-failure --timeout 300 -j2 "${ctest_options[@]}"
