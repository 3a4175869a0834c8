#!/usr/bin/env bash
# Runs the SQL Server stand-in in the foreground, building it first when needed:
#   scripts/standin.sh --port PORT --root DIR --sa-password PASSWORD [--listen ADDRESS]
#                      [--windows-auth-only]
# The build directory is build/ at the repository root, or $DBINSTALL_BUILD_DIR.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${DBINSTALL_BUILD_DIR:-$repo/build}"

"$repo/scripts/setup.sh"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -S "$repo" -B "$build_dir" >&2
fi
# Build output goes to stderr: stdout carries only the server's "listening" line.
cmake --build "$build_dir" --target sqlserver_standin >&2

exec "$build_dir/standin/server/sqlserver_standin" "$@"
