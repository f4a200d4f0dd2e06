#!/usr/bin/env bash
# Runs velmora-server under bench/room_server_load at several loads and, when a copy of the peer relay is
# given, the peer under its own load client at the same loads, one after the other in the same run.
#
#   bench/room-load.sh BUILD_DIR [PEER_DIR]
#
# BUILD_DIR holds server/velmora-server and bench/room_server_load; PEER_DIR is an installed copy of the
# peer relay (see its README). Loopback only, ports from 18900 up. Prints one JSON line per run.
set -euo pipefail
build="${1:?usage: room-load.sh BUILD_DIR [PEER_DIR]}"
peer="${2:-}"
duration="${DURATION:-8}"
warmup="${WARMUP:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
port=18900

ours() {  # clients rate [threads]
    port=$((port + 1))
    "$build/server/velmora-server" --listen 127.0.0.1 --port "$port" --db "$work/db-$port.sqlite3" --audit-log '' \
        --password-ops 1 --password-memory 8192 --max-frames-per-second 1000 --log-level warn \
        >"$work/server-$port.log" 2>&1 &
    local pid=$!
    for _ in $(seq 50); do curl -sf "127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
    "$build/bench/room_server_load" --port "$port" --server-pid "$pid" --clients "$1" --room-size 45 --rate "$2" \
        --duration "$duration" --warmup "$warmup" --threads "${3:-6}" || true
    kill -TERM "$pid"; wait "$pid" || true
}

theirs() {  # clients rate
    [[ -n "$peer" ]] || return 0
    port=$((port + 1))
    (cd "$peer" && PORT=$port ./run.sh "load-$1-$2" --clients "$1" --rooms $(($1 / 45)) --rate "$2" \
        --duration "$duration" --warmup "$warmup" --workers 4 >/dev/null 2>&1) || true
    node -e '
        const r = require(process.argv[1]);
        console.log(JSON.stringify({server: "peer", clients: r.config.clients, room_size: 45, rate: r.config.rate,
            expected_per_s: Math.round(r.deliveriesExpected / r.measuredSeconds), deliveries_per_s: r.deliveriesPerSec,
            p50_ms: r.latencyMs.p50, p99_ms: r.latencyMs.p99, server_cpu_pct: r.serverCpuPctDuringRun}));' \
        "$peer/results/load-$1-$2.json" || true
}

for rate in 1 5 10 20; do
    ours 225 "$rate"
    theirs 225 "$rate"
done
# Beyond the peer's reach: more rooms at the top rate, until the one server core is full.
ours 900 50 8
ours 1800 50 10
