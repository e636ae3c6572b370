#!/usr/bin/env bash
# Starts the viewer on the bundled demo scene (or on the files given after
# the program); without a display it starts a virtual one (Xvfb) first and
# says so.
set -euo pipefail
bin=$(readlink -f "$1"); shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/data/demo"
if [ "$#" -eq 0 ]; then
  set -- demo.tqx
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY set: starting the viewer on a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" "$bin" "$@"
fi
exec "$bin" "$@"
