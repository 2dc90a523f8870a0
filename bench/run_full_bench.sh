#!/usr/bin/env bash
# Whole runs of the program (scan gallery pages, download what they link with
# 16 slots, through `pikomike --once`) against a local nginx of our own on
# loopback, each beside wget -r -l1, wget2 -r -l1 --max-threads=16 and
# aria2c -j16 -i list on the same files where they apply. The rows:
#   1  40 files of 8 MiB
#   2  1,000 of 64 KiB + 20 of 8 MiB
#   3  1,000 of 64 KiB
#   4  3,000 of 4 KiB
#   5  200 of 64 KiB + 4 of 4 MiB, nginx limit_rate 2m per connection
#   6  16 of 128 MiB
#   7  one sparse file of 3 GiB, beside wget2 alone, the program's body limit
#      raised to 64 GiB
#   8  1,000 and 500 registered pages of 20 files of 4 KiB each, no peers: the
#      time per file of each and their ratio
#   9  a page of 1,000 files of 4 KiB with a down.txt of 1,000,000 addresses
#      that match none of them, no peers: the program's peak memory beside
#      the down.txt's size
# Each row has a fresh work folder (in /dev/shm where there is one) and its
# own nginx; every tool's files are deleted once checked. Installs nginx-light,
# wget, wget2, aria2 and time when missing, builds, prints one table per row
# (bench/bench_full_run does the runs and the checks) and a summary at the end.
# Exit status 1 when the program did not deliver every file of some row
# intact; the other rows still run.
#
#   bench/run_full_bench.sh [build folder]    (build/ when none is given)
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"
PIKOMIKE_PACKAGES+=(wget wget2 aria2 time)
if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
    PIKOMIKE_PACKAGES+=(nginx-light)
fi

build=$(realpath -m "${1:-$PIKOMIKE_ROOT/build}")
pikomike_build "$build"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

work=
nginx_pid=
stop_nginx() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    fi
}
clean_up() {
    stop_nginx
    if [ -n "$work" ]; then
        rm -rf "$work"
        work=
    fi
}
summary=$(mktemp) # the rows' lines for the summary table
trap 'clean_up; rm -f "$summary"' EXIT
trap 'exit 130' INT TERM

# write_nginx_conf <port> <limit_rate or empty>
write_nginx_conf() {
    local port=$1 rate=$2 module user_line=
    if [ "$(id -u)" -eq 0 ]; then
        # The workers would otherwise drop to nobody, who cannot read our files.
        user_line="user $(id -un) $(id -gn);"
    fi
    {
        echo "daemon off;"
        echo "$user_line"
        echo "worker_processes auto;"
        echo "pid $work/nginx.pid;"
        echo "error_log $work/nginx-error.log warn;"
        echo "events { worker_connections 1024; }"
        echo "http {"
        echo "    access_log $work/nginx-access.log;"
        echo "    client_body_temp_path $work/nginx-temp/body;"
        for module in proxy fastcgi uwsgi scgi; do
            if ! "$NGINX" -V 2>&1 | grep -q -- "--without-http_${module}_module"; then
                echo "    ${module}_temp_path $work/nginx-temp/$module;"
            fi
        done
        echo "    types { text/html html; image/jpeg jpg; }"
        echo "    default_type application/octet-stream;"
        echo "    sendfile on;"
        echo "    tcp_nopush on;"
        echo "    keepalive_requests 100000;"
        echo "    server {"
        echo "        listen 127.0.0.1:$port;"
        echo "        root $work/site;"
        [ -n "$rate" ] && echo "        limit_rate $rate;"
        echo "    }"
        echo "}"
    } >"$work/nginx.conf"
}

# start_nginx <limit_rate or empty>: on a free port, whose number it leaves in $port.
start_nginx() {
    local rate=$1 try
    for try in $(seq 1 20); do
        port=$(shuf -i 20000-60999 -n 1)
        if [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; then
            continue
        fi
        write_nginx_conf "$port" "$rate"
        "$NGINX" -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
        nginx_pid=$!
        while kill -0 "$nginx_pid" 2>/dev/null; do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                return 0
            fi
            sleep 0.05
        done
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    done
    echo "nginx did not start; its log:" >&2
    cat "$work/nginx-error.log" >&2 || true
    exit 1
}

# bench_run <row> <title> <limit_rate or empty> <bench_full_run options>...
bench_run() {
    local row=$1 title=$2 rate=$3 status=0
    shift 3
    local base=/tmp
    [ -d /dev/shm ] && base=/dev/shm
    work=$(mktemp -d "$base/pikomike-full-XXXXXX")
    mkdir -p "$work/site" "$work/nginx-temp"
    start_nginx "$rate"
    "$build/bench/bench_full_run" --row "$row" --title "$title" --summary "$summary" \
        --work "$work" --base "http://127.0.0.1:$port" --program "$build/pikomike" "$@" ||
        status=$?
    clean_up
    return "$status"
}

print_summary() {
    local format="%-4s %-32s %9s  %-30s %9s %7s %9s  %s\n"
    echo
    echo "Summary (ratio: the program's seconds / the fastest complete peer's)"
    # shellcheck disable=SC2059
    printf "$format" row files seconds "fastest peer" seconds ratio "peak MiB" note
    local row files seconds peer peer_seconds ratio peak note
    while IFS=$'\t' read -r row files seconds peer peer_seconds ratio peak note; do
        # shellcheck disable=SC2059
        printf "$format" "$row" "$files" "$seconds" "$peer" "$peer_seconds" "$ratio" "$peak" \
            "$note"
    done <"$summary"
}

status=0
bench_run 1 "row 1" "" --files 40:8192 || status=1
bench_run 2 "row 2" "" --files 1000:64 --files 20:8192 || status=1
bench_run 3 "row 3" "" --files 1000:64 || status=1
bench_run 4 "row 4" "" --files 3000:4 || status=1
bench_run 5 "row 5, limit_rate 2m per connection" 2m --files 200:64 --files 4:4096 || status=1
bench_run 6 "row 6" "" --files 16:131072 || status=1
bench_run 7 "row 7, MAXBYTES 64 GiB" "" --zeros 1:3145728 --peers wget2 \
    --max-bytes 68719476736 --bound 120 || status=1
bench_run 8 "row 8" "" --files 20:4 --pages 500 --pages 1000 --peers none || status=1
bench_run 9 "row 9" "" --files 1000:4 --history-lines 1000000 --peers none || status=1
print_summary
exit "$status"
