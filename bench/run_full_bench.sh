#!/usr/bin/env bash
# One whole run of the program (scan a gallery page, download what it links
# with 16 slots, through `pikomike --once`) beside wget, wget2 and aria2c on
# the same files, against a gallery served by a local nginx of our own: once
# at loopback speed (1,000 files of 64 KiB and 20 of 8 MiB), once with
# nginx's limit_rate 2m per connection (200 of 64 KiB and 4 of 4 MiB).
# Installs nginx-light, wget, wget2, aria2 and time when missing, builds, and
# prints one table per run (bench/bench_full_run does the run and the checks).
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
trap clean_up EXIT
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

# bench_run <title> <limit_rate or empty> <COUNT:KIB>...
bench_run() {
    local title=$1 rate=$2 status=0
    shift 2
    local files=()
    local set
    for set in "$@"; do
        files+=(--files "$set")
    done
    local base=/tmp
    [ -d /dev/shm ] && base=/dev/shm
    work=$(mktemp -d "$base/pikomike-full-XXXXXX")
    mkdir -p "$work/site" "$work/nginx-temp"
    start_nginx "$rate"
    "$build/bench/bench_full_run" --title "$title" --work "$work" \
        --base "http://127.0.0.1:$port" --program "$build/pikomike" "${files[@]}" || status=$?
    clean_up
    return "$status"
}

status=0
bench_run "loopback" "" 1000:64 20:8192 || status=1
bench_run "limit_rate 2m per connection" 2m 200:64 4:4096 || status=1
exit "$status"
