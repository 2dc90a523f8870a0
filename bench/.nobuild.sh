#!/usr/bin/env bash
# Whole runs of the program (scan gallery pages, download what they link with
# 16 slots, through `pikomike --once`) against a local nginx of our own on
# loopback, each beside wget -r -l1, wget2 -r -l1 --max-threads=16 and
# aria2c -j16 -i list on the same files where they apply (-l2 from an index
# page of the registered pages in rows 10, 10s and 11). The rows:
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
#   1s, 3s, 4s  rows 1, 3 and 4 over HTTPS and HTTP/2 (nginx `ssl http2`,
#      a certificate for 127.0.0.1 signed by an authority made for the row;
#      each tool trusts it through its own option, nothing else does)
#   10 1,000 registered pages of 20 files of 4 KiB each, beside wget -r -l2
#      and wget2 -r -l2 --max-threads=16 from an index page linking them
#   10s row 10 over HTTPS and HTTP/2
#   11 200 registered pages of 5 files of 4 KiB each on bench_delay_server,
#      which answers every request 50 ms after it came, beside wget2 -r -l2
#      --max-threads=16 and the floor of 16 requests at a time: every page,
#      then every file, 16 at a time, each waiting 50 ms; its ratio is over
#      the floor
# Each row has a fresh work folder (in /dev/shm where there is one) and its
# own server; every tool's files are deleted once checked. Installs
# nginx-light, wget, wget2, aria2, openssl and time when missing, builds,
# prints one table per row (bench/bench_full_run does the runs and the
# checks) and a summary at the end. Exit status 1 when the program did not
# deliver every file of some row intact; the other rows still run.
#
#   bench/run_full_bench.sh [build folder]    (build/ when none is given)
#   PIKOMIKE_BENCH_ROWS="1s 11" bench/run_full_bench.sh    (only those rows)
set -euo pipefail
PIKOMIKE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$PIKOMIKE_ROOT/scripts/setup.sh"
PIKOMIKE_PACKAGES+=(wget wget2 aria2 openssl time)
if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
    PIKOMIKE_PACKAGES+=(nginx-light)
fi

build=$(realpath -m "${1:-$PIKOMIKE_ROOT/build}")
true
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

work=
server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
clean_up() {
    stop_server
    if [ -n "$work" ]; then
        rm -rf "$work"
        work=
    fi
}
summary=$(mktemp) # the rows' lines for the summary table
trap 'clean_up; rm -f "$summary"' EXIT
trap 'exit 130' INT TERM

# write_nginx_conf <port> <limit_rate or empty> <tls, or empty for plain HTTP>
write_nginx_conf() {
    local port=$1 rate=$2 tls=$3 module user_line=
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
        # Its ETag is a file's time and size, the same for all the pages of a
        # row; wget2 scans only the first page of each ETag.
        echo "    etag off;"
        echo "    server {"
        if [ -n "$tls" ]; then
            echo "        listen 127.0.0.1:$port ssl http2;"
            echo "        ssl_certificate $work/tls/server.pem;"
            echo "        ssl_certificate_key $work/tls/server.key;"
        else
            echo "        listen 127.0.0.1:$port;"
        fi
        echo "        root $work/site;"
        [ -n "$rate" ] && echo "        limit_rate $rate;"
        echo "    }"
        echo "}"
    } >"$work/nginx.conf"
}

# start_nginx <limit_rate or empty> <tls or empty>: on a free port, whose
# number it leaves in $port.
start_nginx() {
    local rate=$1 tls=$2 try
    for try in $(seq 1 20); do
        port=$(shuf -i 20000-60999 -n 1)
        if [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; then
            continue
        fi
        write_nginx_conf "$port" "$rate" "$tls"
        "$NGINX" -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
        server_pid=$!
        while kill -0 "$server_pid" 2>/dev/null; do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                return 0
            fi
            sleep 0.05
        done
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    done
    echo "nginx did not start; its log:" >&2
    cat "$work/nginx-error.log" >&2 || true
    exit 1
}

# start_delay_server <milliseconds>: bench_delay_server on the row's site,
# on a port it chose and leaves in $port.
start_delay_server() {
    : >"$work/delay-port"
    "$build/bench/bench_delay_server" --root "$work/site" --delay-ms "$1" >"$work/delay-port" &
    server_pid=$!
    until read -r port <"$work/delay-port"; do
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "bench_delay_server did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
}

# make_certificates: an authority of the row's own and the server's
# certificate for 127.0.0.1 and localhost signed by it, in $work/tls.
make_certificates() {
    local tls=$work/tls
    mkdir -p "$tls"
    if ! {
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
            -subj "/CN=pikomike bench authority" -addext basicConstraints=critical,CA:TRUE \
            -addext keyUsage=critical,keyCertSign,cRLSign -keyout "$tls/ca.key" \
            -out "$tls/ca.pem" &&
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
                -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr" &&
            openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
                -CAcreateserial -days 2 -out "$tls/server.pem" -extfile <(printf '%s\n' \
                    basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
                    extendedKeyUsage=serverAuth subjectAltName=IP:127.0.0.1,DNS:localhost)
    } >"$tls/openssl.log" 2>&1; then
        echo "openssl could not make the certificates:" >&2
        cat "$tls/openssl.log" >&2
        exit 1
    fi
}

# selected <row>: whether PIKOMIKE_BENCH_ROWS (names apart by spaces) names
# the row; every row is when it is unset or empty.
selected() {
    [ -z "${PIKOMIKE_BENCH_ROWS:-}" ] || [[ " $PIKOMIKE_BENCH_ROWS " == *" $1 "* ]]
}

# new_work: a fresh work folder in $work, with the server's site/ in it.
new_work() {
    local base=/tmp
    [ -d /dev/shm ] && base=/dev/shm
    work=$(mktemp -d "$base/pikomike-full-XXXXXX")
    mkdir -p "$work/site" "$work/nginx-temp"
}

# full_run <row> <title> <server address> <bench_full_run options>...: the
# row against the server started in $work, which it then stops and deletes.
full_run() {
    local row=$1 title=$2 address=$3 status=0
    shift 3
    "$build/bench/bench_full_run" --row "$row" --title "$title" --summary "$summary" \
        --work "$work" --base "$address" --program "$build/pikomike" "$@" ||
        status=$?
    clean_up
    return "$status"
}

# bench_run <row> <title> <limit_rate or empty> <bench_full_run options>...
bench_run() {
    local row=$1 title=$2 rate=$3
    shift 3
    selected "$row" || return 0
    new_work
    start_nginx "$rate" ""
    full_run "$row" "$title" "http://127.0.0.1:$port" "$@"
}

# bench_run_https <row> <title> <bench_full_run options>...: over HTTPS and
# HTTP/2, each tool trusting the row's own authority.
bench_run_https() {
    local row=$1 title=$2
    shift 2
    selected "$row" || return 0
    new_work
    make_certificates
    start_nginx "" tls
    full_run "$row" "$title" "https://127.0.0.1:$port" --ca-file "$work/tls/ca.pem" "$@"
}

# bench_run_delayed <row> <title> <milliseconds> <bench_full_run options>...:
# on bench_delay_server, every answer that many milliseconds late.
bench_run_delayed() {
    local row=$1 title=$2 delay=$3
    shift 3
    selected "$row" || return 0
    new_work
    start_delay_server "$delay"
    full_run "$row" "$title" "http://127.0.0.1:$port" --delay-ms "$delay" "$@"
}

print_summary() {
    local format="%-4s %-32s %9s  %-30s %9s %7s %9s  %s\n"
    echo
    echo "Summary (ratio: the program's seconds / the fastest complete peer's, or the floor's"
    echo "where the note says so)"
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
bench_run_https 1s "row 1s, HTTPS and HTTP/2" --files 40:8192 || status=1
bench_run_https 3s "row 3s, HTTPS and HTTP/2" --files 1000:64 || status=1
bench_run_https 4s "row 4s, HTTPS and HTTP/2" --files 3000:4 || status=1
bench_run 10 "row 10" "" --files 20:4 --pages 1000 --peers wget,wget2 || status=1
bench_run_https 10s "row 10s, HTTPS and HTTP/2" --files 20:4 --pages 1000 --peers wget,wget2 ||
    status=1
bench_run_delayed 11 "row 11, every answer 50 ms late" 50 --files 5:4 --pages 200 --peers wget2 ||
    status=1
print_summary
exit "$status"
