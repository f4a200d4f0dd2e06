#!/usr/bin/env bash
# Runs velmora-server under bench/room_server_load at several loads and, when a copy of the peer relay is
# given, the peer under its own load client at the same loads, one after the other in the same run.
#
#   bench/room-load.sh BUILD_DIR [PEER_DIR]
#   SERVER_CPUS=2 LOAD_CPUS=6-11 bench/room-load.sh BUILD_DIR [PEER_DIR]   pinned with taskset: the server
#       (ours or the peer) on SERVER_CPUS, its load client on LOAD_CPUS
#   NODES=3 NODE_CPUS="2 3 4" LOAD_CPUS=6-11 CLUSTER_LOADS="900:20 1800:20" bench/room-load.sh BUILD_DIR
#       one node against three sharing one redis-server (rooms of 45 spread over them), each node on its
#       own core, side by side at each load (clients:frames a second)
#
# BUILD_DIR holds server/velmora-server and bench/room_server_load; PEER_DIR is an installed copy of the
# peer relay (see its README). Loopback only, ports from 18900 up. Prints one JSON line per run.
set -euo pipefail
build="${1:?usage: room-load.sh BUILD_DIR [PEER_DIR]}"
peer="${2:-}"
duration="${DURATION:-8}"
warmup="${WARMUP:-2}"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
port=18900

# Runs "$@" on the cores named, or as it is when none are.
pinned() {  # cpus command...
    local cpus="$1"
    shift
    if [[ -n "$cpus" ]]; then taskset -c "$cpus" "$@"; else "$@"; fi
}

node_up() {  # port cpus [extra options...]: starts a node, sets $started to its pid
    local at="$1" cpus="$2" launch=()
    shift 2
    [[ -z "$cpus" ]] || launch=(taskset -c "$cpus")
    # Every client comes from 127.0.0.1: the per-address limit would stop them at 64.
    "${launch[@]}" "$build/server/velmora-server" --listen 127.0.0.1 --port "$at" --db "$work/db-$at.sqlite3" \
        --audit-log '' --password-ops 1 --password-memory 8192 --max-frames-per-second 1000 --log-level warn \
        --max-connections-per-address 100000 "$@" >"$work/server-$at.log" 2>&1 &
    started=$!
    pids+=("$started")
    for _ in $(seq 50); do curl -sf "127.0.0.1:$at/healthz" >/dev/null && break; sleep 0.1; done
}

ours() {  # clients rate [threads]
    port=$((port + 1))
    node_up "$port" "${SERVER_CPUS:-}"
    local pid=$started
    pinned "${LOAD_CPUS:-}" "$build/bench/room_server_load" --port "$port" --server-pid "$pid" --clients "$1" \
        --room-size 45 --rate "$2" --duration "$duration" --warmup "$warmup" --threads "${3:-6}" || true
    kill -TERM "$pid"; wait "$pid" || true
}

# The same load on `NODES` nodes of one cluster, room r on node r mod NODES.
cluster() {  # clients rate [threads]
    local redis=$((port + 1)) cpus=(${NODE_CPUS:-}) ports=() nodepids=()
    port=$((port + 1))
    redis-server --port "$redis" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" \
        >"$work/redis.log" 2>&1 &
    local redispid=$!
    pids+=("$redispid")
    sleep 0.3
    for n in $(seq "$NODES"); do
        port=$((port + 1))
        node_up "$port" "${cpus[$((n - 1))]:-}" --redis "redis://127.0.0.1:$redis" --node-id "n$n"
        ports+=("$port")
        nodepids+=("$started")
    done
    local portlist pidlist
    portlist=$(IFS=,; echo "${ports[*]}")
    pidlist=$(IFS=,; echo "${nodepids[*]}")
    pinned "${LOAD_CPUS:-}" "$build/bench/room_server_load" --port "$portlist" --server-pid "$pidlist" \
        --clients "$1" --room-size 45 --rate "$2" --duration "$duration" --warmup "$warmup" \
        --threads "${3:-6}" --prefix "c$port" || true
    for pid in "${nodepids[@]}" "$redispid"; do kill -TERM "$pid"; wait "$pid" || true; done
}

theirs() {  # clients rate: the peer's server.js and load.js as its run.sh starts them, pinned likewise
    [[ -n "$peer" ]] || return 0
    port=$((port + 1))
    local name="load-$1-$2"
    mkdir -p "$peer/results"
    (cd "$peer" && PORT=$port CARD_MS=3000 STATS_MS=5000 pinned "${SERVER_CPUS:-}" node server.js \
        >"results/$name.server.log" 2>&1) &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 30); do grep -q listening "$peer/results/$name.server.log" 2>/dev/null && break; sleep 0.2; done
    local server
    server=$(pgrep -P "$pid" -f server.js || echo "$pid")
    (cd "$peer" && pinned "${LOAD_CPUS:-}" timeout 75 node load.js --port "$port" --server-pid "$server" \
        --clients "$1" --rooms $(($1 / 45)) --rate "$2" --duration "$duration" --warmup "$warmup" --workers 4 \
        >"results/$name.json" 2>"results/$name.load.err") || true
    kill -TERM "$pid" "$server" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    node -e '
        const r = require(process.argv[1]);
        console.log(JSON.stringify({server: "peer", clients: r.config.clients, room_size: 45, rate: r.config.rate,
            expected_per_s: Math.round(r.deliveriesExpected / r.measuredSeconds), deliveries_per_s: r.deliveriesPerSec,
            p50_ms: r.latencyMs.p50, p99_ms: r.latencyMs.p99, server_cpu_pct: r.serverCpuPctDuringRun}));' \
        "$peer/results/$name.json" || true
}

echo "{\"load_average\": \"$(cut -d' ' -f1-3 /proc/loadavg)\", \"server_cpus\": \"${SERVER_CPUS:-${NODE_CPUS:-any}}\", \"load_cpus\": \"${LOAD_CPUS:-any}\"}"
if [[ -n "${NODES:-}" ]]; then
    # One node, then the cluster, at each load: side by side in one run.
    for load in ${CLUSTER_LOADS:-900:20}; do
        clients="${load%:*}" rate="${load#*:}"
        SERVER_CPUS="$(cut -d' ' -f1 <<<"${NODE_CPUS:-}")" ours "$clients" "$rate" 8
        cluster "$clients" "$rate" 8
    done
    exit 0
fi
for rate in 1 5 10 20; do
    ours 225 "$rate"
    theirs 225 "$rate"
done
# Beyond the peer's reach: more rooms at the top rate, until the one server core is full.
ours 900 50 8
ours 1800 50 10
