#!/usr/bin/env bash
# Builds the program and soaks `pikomike --headless`: 500 scan-and-dispatch
# cycles of a page on loopback whose files change at every load, with the
# schedule shortened to a tick of 100 ms, then the same with a page that lists
# the same files every time. Prints the program's resident memory, open
# descriptors and CPU time at the start and at the end, the files downloaded
# and the wall time (bench/bench_soak_headless does the run; --help lists its options,
# which are passed on to both soaks).
#
#   bench/run_soak.sh [build folder] [bench_soak_headless options]
#                                             (build/ when no folder is given)
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"

build="$PIKOMIKE_ROOT/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build=$(realpath -m "$1")
    shift
fi
pikomike_build "$build"
"$build/bench/bench_soak_headless" "$@"
echo
"$build/bench/bench_soak_headless" --same-files "$@"
