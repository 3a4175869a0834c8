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
options=()
targets=()
while (($#)); do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done

if [ ! -f "$dir/build.ninja" ]; then
  cmake -G Ninja -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBINSTALL_WERROR=ON "${options[@]}" >/dev/null
elif ((${#options[@]})); then
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
fi
if ((${#targets[@]})); then
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j"$(nproc)"
fi
