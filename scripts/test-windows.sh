#!/usr/bin/env bash
# Builds the Windows build and runs its tests under Wine, in a fresh Wine prefix:
#   scripts/test-windows.sh [DIR]          (DIR defaults to build-windows)
# The installation tests start the Linux SQL Server stand-in, which the Windows build does
# not make: it is built first in the Linux build directory (build/, or $DBINSTALL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-windows}
linux_build=${DBINSTALL_BUILD_DIR:-build}

if [ -f "$linux_build/build.ninja" ]; then
  scripts/build.sh "$linux_build" -- sqlserver_standin
else
  scripts/build.sh "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- sqlserver_standin
fi
standin=$(realpath "$linux_build/standin/server/sqlserver_standin")

scripts/build-windows.sh "$dir" -DDBINSTALL_STANDIN_BINARY="$standin"

prefix=$(realpath -m "$dir/wineprefix")
scripts/wine-prefix.sh "$prefix"
# Ending the prefix's server also ends the Xvfb display scripts/wine-run.sh gave it.
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$dir" --output-on-failure --timeout 300 -j2
