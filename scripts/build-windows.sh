#!/usr/bin/env bash
# Cross-compiles the Windows build with mingw-w64 into one build directory:
#   scripts/build-windows.sh [--win32] [DIR] [cmake options...] [-- targets...]
# Without --win32 the programs are 64-bit (x86_64) and DIR defaults to build-windows; with it
# they are 32-bit (i686), for 32-bit Windows, and DIR defaults to build-windows32. A new DIR is
# configured RelWithDebInfo with warnings as errors. The programs land as .exe files in DIR;
# scripts/wine-run.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

toolchain=cmake/mingw-w64-x86_64.cmake
dir=build-windows
if (($#)) && [ "$1" = "--win32" ]; then
  toolchain=cmake/mingw-w64-i686.cmake
  dir=build-windows32
  shift
fi
if (($#)) && [ "$1" != "--" ] && [ "${1#-}" = "$1" ]; then
  dir=$1
  shift
fi

if [ ! -f "$dir/build.ninja" ]; then
  exec scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBINSTALL_WERROR=ON "$@"
fi
exec scripts/build.sh "$dir" "$@"
