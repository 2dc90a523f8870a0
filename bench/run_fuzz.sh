#!/usr/bin/env bash
# bench/run_fuzz.sh <minutes>: builds the fuzz targets of fuzz/ with clang-14,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/,
# installing the compiler and libFuzzer when they are missing, then runs every
# target at the same time for the given minutes, each from its committed corpus,
# and prints per target the executions run and the crashes found.
#
# What a target finds lands in build-fuzz/runs/<target>/: new inputs in corpus/,
# crashing inputs in crashes/, the fuzzer's output of the last run in log.txt.
# The committed corpus is only read. Crashes are the inputs that failed in this
# run: a crash, an assertion, a sanitizer report, a leak, a time-out or running
# out of memory.
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"
PIKOMIKE_PACKAGES+=(clang-14 libclang-rt-14-dev)

minutes=${1:-}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
    echo "usage: $0 <minutes>" >&2
    exit 2
fi
targets=(settings_file page_list html_document transfer_headers save_path browser_session)

pikomike_install_packages
build="$PIKOMIKE_ROOT/build-fuzz"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$PIKOMIKE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
        -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
        -DBUILD_TESTING=OFF \
        -DPIKOMIKE_FUZZ_ENGINE=ON
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# The settings file and the page list are rewritten through a temporary file
# and a sync on every input; in memory that costs next to nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

# The cores are shared out among the targets, one fuzzing job each at least.
jobs=$(($(nproc) / ${#targets[@]}))
[ "$jobs" -ge 1 ] || jobs=1
seconds=$((minutes * 60))
pids=()
for target in "${targets[@]}"; do
    run="$build/runs/$target"
    mkdir -p "$run/corpus" "$run/crashes"
    touch "$run/started"
    (
        cd "$run"
        # Fork mode goes on past a crash, so one run counts every crash it meets.
        "$build/fuzz/fuzz_$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
            -ignore_ooms=1 -timeout=20 -max_total_time="$seconds" \
            -artifact_prefix="$run/crashes/" "$run/corpus" \
            "$PIKOMIKE_ROOT/fuzz/corpus/$target" >"$run/log.txt" 2>&1 || true
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done

printf '%-18s %8s %14s %8s\n' target minutes executions crashes
for target in "${targets[@]}"; do
    run="$build/runs/$target"
    # The last status line of fork mode: "#<executions>: cov: ... crash: o/t/c ...".
    status=$(grep -E '^#[0-9]+: cov:' "$run/log.txt" | tail -n 1 || true)
    executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
    crashes=$(find "$run/crashes" -type f -newer "$run/started" | wc -l)
    printf '%-18s %8s %14s %8s\n' "$target" "$minutes" "${executions:-0}" "$crashes"
done
