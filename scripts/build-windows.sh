#!/usr/bin/env bash
# Cross-compiles the Windows build with mingw-w64 into one build directory:
#   scripts/build-windows.sh [DIR] [cmake options...] [-- targets...]
# DIR defaults to build-windows; a new one is configured RelWithDebInfo with warnings as
# errors. The programs land as .exe files in DIR; scripts/wine-run.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-windows
if (($#)) && [ "$1" != "--" ] && [ "${1#-}" = "$1" ]; then
  dir=$1
  shift
fi

if [ ! -f "$dir/build.ninja" ]; then
  exec scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBINSTALL_WERROR=ON "$@"
fi
exec scripts/build.sh "$dir" "$@"
