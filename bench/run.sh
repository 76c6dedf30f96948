#!/usr/bin/env bash
# Runs every benchmark in one go and prints the table of figures and ratios, which it also
# writes to bench/results/latest.md (every raw figure goes to bench/results/latest.log).
#
#   bash bench/run.sh BUILD_DIR        (make bench builds BUILD_DIR first)
#
# Network figures are taken on loopback only, each run bounded in requests and in seconds:
# - the whole program (build/StateReceive in its window on Xvfb, Start pressed from the keyboard,
#   every line read back from its log; bench/program.sh), the receiver alone (the real listener,
#   handler and hand-off, lines counted by a consumer), the floor of its design
#   (bench/floor_server.cpp), nginx with one worker, and node's http module when node is
#   installed, at 1, 16 and 64 clients, one new connection per push, in rounds that take the
#   servers in turn so that drift hits them alike; each ratio to the floor or to node is taken
#   within each round and reported as the median of the rounds with its lowest and highest value;
#   the program's CPU time per push is split into its UI thread, its listener and workers, and the
#   display server;
# - a burst of 50 clients connecting at once, with the listen backlog of 15 and the default;
# - resident memory per idle connection with 1,000 held open, and one push's latency meanwhile;
# - the window under a flood of 1,000,000 lines pushed by two threads as fast as they can
#   (offscreen platform);
# - the window given the longest lines one push can carry, alone and in bursts of 20;
# - the log at scale (bench/support/ScaleRun.h): the Release window on Xvfb with its log filled to
#   1,000, 1,000,000 and 3,000,000 lines, each size in a process of its own: appends, 100 pushes a
#   second over loopback, a burst, a flood of 50,000 lines handed off, a key, a resize, Ctrl+Home
#   and Ctrl+End, Clear, each until shown, the close, and resident memory per line;
# - micro benchmarks of the push path;
# - the Windows log's text model at 1,000 and 1,000,000 lines: its operations, and the heap its
#   lines hold.
# Only ratios within one run mean anything: the load generator and the servers share the cores.
#
# Environment: BENCH_ROUNDS (5), BENCH_YARDSTICK_ROUNDS for nginx (2), BENCH_SECONDS per run (2),
# BENCH_FLOOD_LINES (1000000), BENCH_SCALE_LINES, the sizes of the log at scale
# (1000,1000000,3000000), BENCH_BOUND, the seconds one of its steps may take (60), and
# BENCH_FILL_BOUND, the seconds its log may take to fill (120).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
bin=$build/bench
results=bench/results
rounds=${BENCH_ROUNDS:-5}
# nginx is a yardstick that no target is set against: fewer rounds keep the run within minutes.
yardstick_rounds=${BENCH_YARDSTICK_ROUNDS:-2}
seconds=${BENCH_SECONDS:-2}
flood_lines=${BENCH_FLOOD_LINES:-1000000}
scale_lines=${BENCH_SCALE_LINES:-1000,1000000,3000000}
max_requests=1000000

for tool in loadgen floor_server receiver_server micro_bench log_bench; do
    [[ -x $bin/$tool ]] || { echo "run.sh: $bin/$tool is missing; build with -DSTATERECEIVE_BENCH=ON" >&2; exit 1; }
done
program=$build/StateReceive
mkdir -p "$results"
raw=$results/latest.log
: >"$raw"
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

work=$(mktemp -d)
chmod 755 "$work"
# One server runs at a time: the one this script started last and has not yet waited for.
server_pid=
cleanup() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

# Each step's note says how long the run has taken so far.
note() { printf '%s (%d s)\n' "$*" "$SECONDS" >&2; }

source bench/program.sh

# The first of the lines that the command prints with "port=", within ten seconds.
wait_for_port() {
    local file=$1 i
    for ((i = 0; i < 200; i++)); do
        if grep -q '^port=' "$file" 2>/dev/null; then
            grep -m1 -o '^port=[0-9]*' "$file" | cut -d= -f2
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# True while something accepts connections at 127.0.0.1:PORT.
accepting() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_piped NAME COMMAND...: starts a server whose standard input is a pipe from this script;
# it prints "port=P" when it listens and ends when the pipe closes. Sets server_pid and port.
start_piped() {
    local name=$1
    shift
    local fifo=$work/$name.in
    rm -f "$fifo"
    mkfifo "$fifo"
    "$@" <"$fifo" >"$work/$name.out" 2>"$work/$name.err" &
    server_pid=$!
    exec {server_in}>"$fifo"
    port=$(wait_for_port "$work/$name.out") || { note "run.sh: $name did not start"; cat "$work/$name.err" >&2; exit 1; }
}

stop_piped() {
    exec {server_in}>&-
    wait "$server_pid" || true
    server_pid=
}

nginx_port=
nginx_conf() {
    local dir=$work/nginx temp=
    mkdir -p "$dir"
    # Temporary files in the run's own folder, for the modules this build of nginx has.
    for module in client_body proxy fastcgi uwsgi scgi; do
        if ! nginx -V 2>&1 | grep -q -- "--without-http_${module}_module"; then
            temp+="    ${module}_temp_path $dir/$module;"$'\n'
        fi
    done
    cat >"$dir/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_timeout 0;
$temp    server {
        listen 127.0.0.1:$nginx_port;
        default_type text/html;
        location / { return 200 "200"; }
    }
}
EOF
}

start_nginx() {
    if [[ -z $nginx_port ]]; then
        nginx_port=18080
        while accepting "$nginx_port"; do
            nginx_port=$((nginx_port + 1))
        done
        nginx_conf
    fi
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" >"$work/nginx.out" 2>&1 &
    server_pid=$!
    local i
    for ((i = 0; i < 200; i++)); do
        accepting "$nginx_port" && break
        sleep 0.05
    done
    accepting "$nginx_port" || { note "run.sh: nginx did not start"; cat "$work/nginx.out" "$work/nginx/error.log" >&2; exit 1; }
    port=$nginx_port
}

stop_nginx() {
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" || true
    server_pid=
}

servers=(floor receiver)
if [[ -x $program ]] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null; then
    servers+=(program)
else
    note "run.sh: the whole program is not measured: it needs $program, Xvfb, xdotool and xclip"
fi
servers+=(nginx)
if command -v node >/dev/null; then
    servers+=(node)
fi

# One measured run: starts the server, drives it with the load generator, stops it, and records
# one line of figures.
measure() {
    local server=$1 round=$2 clients=$3 figures expect=exact extra= before after xvfb_before xvfb_after
    case $server in
    floor) start_piped floor "$bin/floor_server" --port 0 ;;
    receiver) start_piped receiver "$bin/receiver_server" --port 0 ;;
    # A window that does not come up on a busy machine is started once more before the run fails.
    program) start_program "$program" || { stop_program; note "run.sh: starting the program again"; start_program "$program"; } ;;
    nginx) start_nginx; expect=ok200 ;;
    node) start_piped node node bench/node_server.js 0; expect=ok200 ;;
    esac
    if [[ $server == program ]]; then
        before=$(program_cpu "$server_pid")
        xvfb_before=$(process_ticks "$xvfb_pid")
    fi
    figures=$("$bin/loadgen" run --port "$port" --clients "$clients" --count "$max_requests" --seconds "$seconds" --expect "$expect")
    if [[ $server == program ]]; then
        after=$(program_cpu "$server_pid")
        xvfb_after=$(process_ticks "$xvfb_pid")
        local right=${figures#* right=}
        right=${right%% *}
        extra=" $(read_program_log "$right") $(echo "$before $after $xvfb_before $xvfb_after" | awk -v hz="$(getconf CLK_TCK)" '{
            printf "cpu_total_s=%.3f cpu_ui_s=%.3f cpu_other_s=%.3f cpu_xvfb_s=%.3f", ($4 - $1) / hz, ($5 - $2) / hz, ($6 - $3) / hz, ($8 - $7) / hz }')"
    fi
    case $server in
    nginx) stop_nginx ;;
    program) stop_program ;;
    *) stop_piped ;;
    esac
    if [[ $server == receiver ]]; then
        extra=" $(grep -m1 '^lines=' "$work/receiver.out" || echo lines=-1)"
    fi
    echo "kind=throughput server=$server round=$round $figures$extra" >>"$raw"
}

load_start=$(cut -d' ' -f1 /proc/loadavg)

note "== throughput: ${servers[*]} at 1, 16 and 64 clients, $rounds rounds of ${seconds} s runs (nginx in $yardstick_rounds)"
for ((round = 1; round <= rounds; round++)); do
    for clients in 1 16 64; do
        for server in "${servers[@]}"; do
            if [[ $server == nginx ]] && ((round > yardstick_rounds)); then
                continue
            fi
            measure "$server" "$round" "$clients"
        done
    done
    note "   round $round done"
done

note "== burst: 50 clients at once, backlog 15 and the default"
for backlog in 15 0; do
    args=(--port 0)
    if ((backlog > 0)); then
        args+=(--backlog "$backlog")
    fi
    start_piped receiver "$bin/receiver_server" "${args[@]}"
    granted=$(grep -m1 -o 'backlog=[0-9]*' "$work/receiver.out" | cut -d= -f2)
    figures=$("$bin/loadgen" burst --port "$port" --clients 50 --rounds 20 --seconds 60)
    stop_piped
    echo "kind=burst server=receiver backlog=$granted $figures $(grep -m1 '^lines=' "$work/receiver.out")" >>"$raw"
done

note "== idle connections: 1,000 held open"
for server in receiver floor; do
    start_piped "$server" "$bin/${server}_server" --port 0
    figures=$("$bin/loadgen" idle --port "$port" --clients 1000 --pid "$server_pid" --pushes 50)
    stop_piped
    echo "kind=idle server=$server $figures" >>"$raw"
done

if [[ -x $bin/window_flood ]]; then
    note "== window: a flood of $flood_lines lines"
    figures=$(QT_QPA_PLATFORM=offscreen "$bin/window_flood" --lines "$flood_lines" --producers 2 2>"$work/flood.err") \
        || { note "run.sh: the flood did not complete"; cat "$work/flood.err" >&2; }
    echo "kind=window $figures" >>"$raw"
fi

if [[ -x $bin/window_long_lines ]]; then
    note "== window: the longest lines one push can carry"
    QT_QPA_PLATFORM=offscreen "$bin/window_long_lines" --burst 20 2>"$work/long.err" >>"$raw" \
        || { note "run.sh: the long lines were not all shown"; cat "$work/long.err" >&2; }
fi

if [[ -x $bin/window_scale ]] && command -v Xvfb >/dev/null; then
    note "== window: the log at scale, $scale_lines lines"
    start_display
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin/window_scale" --lines "$scale_lines" --bound "${BENCH_BOUND:-60}" \
        --fill-bound "${BENCH_FILL_BOUND:-120}" >>"$raw" 2> >(grep -v '^QStandardPaths' >&2) \
        || note "run.sh: the log at scale did not complete"
else
    note "run.sh: the log at scale is not measured: it needs $bin/window_scale and Xvfb"
fi

# Runs the Google Benchmarks of `tool` that `filter` takes and adds a line of `kind` to the raw
# figures for each: its name, its CPU time in nanoseconds and each counter it has. Google
# Benchmark's CSV wants the counters of its first row in every row, so benchmarks with counters
# of their own run apart, as another `part`.
google_bench() {
    local tool=$1 kind=$2 part=$3 filter=$4
    "$bin/$tool" --benchmark_min_time=0.2 --benchmark_filter="$filter" \
        --benchmark_out="$work/$kind-$part.csv" --benchmark_out_format=csv \
        >"$work/$kind-$part.out" 2>&1 || { cat "$work/$kind-$part.out" >&2; exit 1; }
    # A header line, then one line per benchmark; the counters are the columns after
    # error_message, found by their names, and empty where a benchmark has none of them.
    sed -n '/^name,/,$p' "$work/$kind-$part.csv" | awk -F, -v kind="$kind" '
        BEGIN { scale["ns"] = 1; scale["us"] = 1000; scale["ms"] = 1000000; scale["s"] = 1000000000 }
        NR == 1 { gsub(/"/, ""); for (i = 1; i <= NF; i++) { column[$i] = i; title[i] = $i }; next }
        { gsub(/"/, "")
          printf "kind=%s name=%s ns=%.1f", kind, $1, $column["cpu_time"] * scale[$column["time_unit"]]
          for (i = column["error_message"] + 1; i <= NF; i++) if ($i != "") printf " %s=%s", title[i], $i
          printf "\n" }' >>"$raw"
}

note "== micro benchmarks"
# The benchmarks of what one request holds count bytes as well.
google_bench micro_bench micro push -HostileForm/
google_bench micro_bench micro hostile HostileForm/

note "== the Windows log's text model"
# The benchmark of the heap that the lines hold counts bytes as well.
google_bench log_bench log operations -LogModelMemory/
google_bench log_bench log memory LogModelMemory/

# Other work on the machine shows in the load average; the ratios are steadier without it.
echo "kind=machine load_start=$load_start load_end=$(cut -d' ' -f1 /proc/loadavg) seconds=$SECONDS" >>"$raw"

bash bench/report.sh "$raw" "$(nproc)" | tee "$results/latest.md"
