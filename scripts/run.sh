#!/usr/bin/env bash
# Sets up the machine, builds the installer and starts it. Without a display it runs on a
# virtual one (Xvfb), where it can only be looked at through screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- db_install_pos

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/db_install_pos "$@"
fi
echo "run.sh: no display found; starting the installer on a virtual display (Xvfb)" >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/db_install_pos "$@"
