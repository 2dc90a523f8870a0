#!/usr/bin/env bash
# Builds the program and runs the transfer benchmarks (the transfer component
# alone, then the transfer engine) beside aria2c and wget2, installing those
# two when they are missing.
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"
PIKOMIKE_PACKAGES+=(aria2 wget2)

build="$PIKOMIKE_ROOT/build"
pikomike_build "$build"
"$build/bench/bench_transfer" "$@"
"$build/bench/bench_transfer_engine"
