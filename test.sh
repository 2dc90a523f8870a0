#!/usr/bin/env bash
# Sets up everything needed on Debian 12, builds, and runs every test.
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"

build="$PIKOMIKE_ROOT/build"
pikomike_build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# Every test again in a build with AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer, at -O1 for a quick build: the first finding ends
# its test with a failure. A leak inside another project's library would be
# suppressed in tests/lsan.supp, which lists none today.
# A leak's stack may stop inside a library built without frame pointers
# (libcurl); to follow it down to our caller, run that test again with
# ASAN_OPTIONS=fast_unwind_on_malloc=0 added, which makes every allocation
# slow enough that a test of a million lines takes minutes.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PIKOMIKE_ROOT/tests/lsan.supp"
sanitized="$PIKOMIKE_ROOT/build-asan"
pikomike_build "$sanitized" -DPIKOMIKE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)"
