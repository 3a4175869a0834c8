#!/usr/bin/env bash
# Cross-compiles the Windows build with mingw-w64 into one build directory:
#   scripts/build-windows.sh [DIR] [-- targets...]      (DIR defaults to build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-windows
if (($#)) && [ "$1" != "--" ]; then
  dir=$1
  shift
fi
[ "${1:-}" = "--" ] && shift

if [ ! -f "$dir/build.ninja" ]; then
  cmake -G Ninja -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBINSTALL_WERROR=ON >/dev/null
fi
if (($#)); then
  cmake --build "$dir" -j"$(nproc)" --target "$@"
else
  cmake --build "$dir" -j"$(nproc)"
fi
