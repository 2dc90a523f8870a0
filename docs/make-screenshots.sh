#!/usr/bin/env bash
# Draws the README's pictures of the windows (docs/*.png) on Qt's offscreen
# platform, from the build in build/ or the one given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target pikomike_screenshots
QT_QPA_PLATFORM=offscreen "$build/docs/screenshots/pikomike_screenshots" "$root/docs"
