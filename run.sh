#!/usr/bin/env bash
# Sets up everything needed on Debian 12, builds, and starts the program.
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"

build="$PIKOMIKE_ROOT/build"
pikomike_build "$build"

# The same folder as the installed program and its menu entry use, outside the
# build tree, so that a clean build loses no settings, page list or download.
data="${XDG_DATA_HOME:-$HOME/.local/share}/pikomike"
case "$data" in /*) ;; *) data="$HOME/.local/share/pikomike" ;; esac
mkdir -p "$data"
echo "Settings, page list and downloads: $data"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set."
    if command -v xvfb-run >/dev/null 2>&1; then
        echo "Starting the program on a virtual display (xvfb-run)."
        exec xvfb-run -a "$build/pikomike" --folder "$data"
    fi
    echo "Start it from a desktop session, or install xvfb to run it on a virtual display." >&2
    exit 1
fi
exec "$build/pikomike" --folder "$data"
