#!/usr/bin/env bash
# Configures and builds one build directory: scripts/build.sh DIR [cmake options...] [-- targets...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
shift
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

if [ ! -f "$dir/build.ninja" ] || ((${#options[@]})); then
  cmake -G Ninja -S . -B "$dir" "${options[@]}" >/dev/null
fi
if ((${#targets[@]})); then
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j"$(nproc)"
fi
