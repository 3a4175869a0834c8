#!/usr/bin/env bash
# Runs a program of the Windows build under Wine; the Windows build's CMake uses it as the
# emulator of its tests:
#   scripts/wine-run.sh [--prefix DIR] PROGRAM [ARGUMENTS...]
# The prefix (default: $WINEPREFIX, else build-windows/wineprefix) is made on first use by
# scripts/wine-prefix.sh. One wineserver serves the prefix and stays a minute after its last
# program, so the next start is quick. Without a DISPLAY the programs share an Xvfb display
# that ends with that wineserver. The program's exit code is this script's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

prefix=${WINEPREFIX:-$repo/build-windows/wineprefix}
if [ "${1:-}" = "--prefix" ]; then
  prefix=$2
  shift 2
fi
(($#)) || {
  echo "usage: $0 [--prefix DIR] PROGRAM [ARGUMENTS...]" >&2
  exit 2
}
prefix=$(realpath -m "$prefix")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8

# Starts Xvfb for the prefix's server and ends it when that server ends; prints its display.
start_display() {
  local ready
  ready=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" \
    </dev/null >/dev/null 2>&1 9>&- &
  local xvfb=$!
  for _ in $(seq 100); do
    [ -s "$ready" ] && break
    sleep 0.05
  done
  local display
  display=$(cat "$ready")
  rm -f "$ready"
  [ -n "$display" ] || {
    echo "wine-run.sh: Xvfb did not start" >&2
    exit 1
  }
  setsid sh -c 'wineserver -w; kill "$1"' sh "$xvfb" </dev/null >/dev/null 2>&1 9>&- &
  echo ":$display" >"$prefix/.display"
  echo ":$display"
}

# Everything up to the program runs for one caller at a time.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/system.reg" ] || "$repo/scripts/wine-prefix.sh" "$prefix" 9>&-
# The server must not hold this script's output open, or a caller reading it (ctest) would
# wait for the server to end; it fails when one already serves the prefix.
if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
  [ -n "${DISPLAY:-}" ] || DISPLAY=$(start_display)
  export DISPLAY
  # Wine's own background programs start with the first program and inherit its output.
  wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
elif [ -z "${DISPLAY:-}" ] && [ -f "$prefix/.display" ]; then
  DISPLAY=$(cat "$prefix/.display")
  export DISPLAY
fi
exec 9>&-

exec wine "$@"
