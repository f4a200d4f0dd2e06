#!/usr/bin/env bash
# Counts the Redis commands a node with --redis sends for playing rooms: INFO commandstats of a
# redis-server of its own before and after bench/room_server_load --play (each room's creator starts
# its game, cards every --draw-interval as played, nobody chats), per room and per minute.
#
#   bench/room-redis.sh BUILD_DIR          ROOMS=20 ROOM_SIZE=45 DURATION=60 (at most 60 s)
#
# Loopback only, ports from 18990 up. Prints the commands by name, then one JSON line.
set -euo pipefail
build="${1:?usage: room-redis.sh BUILD_DIR}"
rooms="${ROOMS:-20}" size="${ROOM_SIZE:-45}" duration="${DURATION:-60}"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
redis=18990 node=18991

redis-server --port "$redis" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do redis-cli -p "$redis" ping >/dev/null 2>&1 && break; sleep 0.1; done
"$build/server/velmora-server" --listen 127.0.0.1 --port "$node" --db "$work/db.sqlite3" --audit-log '' \
    --password-ops 1 --password-memory 8192 --log-level warn --max-connections-per-address 100000 \
    --redis "redis://127.0.0.1:$redis" --node-id n1 >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 50); do curl -sf "127.0.0.1:$node/healthz" >/dev/null && break; sleep 0.1; done

# calls by command, "name calls" a line
stats() { redis-cli -p "$redis" info commandstats | tr -d '\r' | grep -v '^cmdstat_info:' | sed -n 's/^cmdstat_\([^:]*\):calls=\([0-9]*\).*/\1 \2/p'; }
stats >"$work/before"
start=$(date +%s%N)
"$build/bench/room_server_load" --port "$node" --server-pid "$server" --clients $((rooms * size)) \
    --room-size "$size" --play 1 --rate 1 --warmup 1 --duration "$duration" --threads 4 >/dev/null
elapsed=$((($(date +%s%N) - start) / 1000000))  # ms
stats >"$work/after"
join -a2 -e0 -o 0,1.2,2.2 <(sort "$work/before") <(sort "$work/after") | awk '{print $1, $3 - $2}' | sort -k2 -nr
join -a2 -e0 -o 0,1.2,2.2 <(sort "$work/before") <(sort "$work/after") |
    awk -v rooms="$rooms" -v seconds="$((elapsed / 1000)).$((elapsed % 1000 / 100))" '{total += $3 - $2} END {
        printf "{\"rooms\": %d, \"seconds\": %.1f, \"commands\": %d, \"per_room_per_minute\": %.1f}\n",
            rooms, seconds, total, total / rooms / (seconds / 60)}'
