#!/usr/bin/env bash
# Loopback load test of the local API, in one run:
#  1. wrk GET /v1/status at 64 connections: against the host, against the host while 100 slow
#     connections (a partial head, then a byte a second, reconnecting when closed) are open beside
#     it, and against bench/reply_reference.c (one thread: accept, read, fixed reply, close);
#     then an authenticated GET /v1/whoami. Requests per second, p50/p99, failures, the ratios.
#  2. Guessing the pairing code with a free loop of POST /v1/pair: how many guesses were compared
#     and how many refused during the pause, and the expected time to guess a code.
#  3. A flood of approval requests against a host that asks its user: what the user and other
#     clients see.
#  4. The host's resident memory and open descriptors before and after.
#   bench/server_wrk.sh [seconds] [connections]     (defaults 10 and 64)
# QUENVAR_BENCH_COMPARE=path/to/another/quenvar-host adds the two status runs against that build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-64}
slow=100
build=${QUENVAR_BUILD_DIR:-build/release}
source scripts/lib/packages.sh
ensure_packages "${QUENVAR_BENCH_PACKAGES[@]}"
if [ ! -x "$build/quenvar-host" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 4 --target quenvar-host >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -Wall -Wextra -o "$work/reply_reference" bench/reply_reference.c

(umask 077; head -c 18 /dev/urandom | base64 > "$work/password")
"$build/quenvar-host" init --vault "$work/vault.json" --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 >/dev/null 2>&1

# serve NAME APPROVE [BINARY]: a host whose events go to $work/NAME.events; sets $port and $pid.
serve() {
    mkfifo "$work/$1.in"
    cp "$work/vault.json" "$work/$1.vault.json"  # a serving host holds its vault: one copy each
    "${3:-$build/quenvar-host}" serve --vault "$work/$1.vault.json" --data-dir "$work/$1" --port 0 --approve "$2" \
        --password-file "$work/password" --secret-key-file "$work/secret-key" --events json \
        < "$work/$1.in" > "$work/$1.events" 2>/dev/null &
    pid=$!
    pids+=("$pid")
    exec {fd}> "$work/$1.in"  # standard input stays open: nobody answers
    for _ in $(seq 1 100); do grep -q '"listening"' "$work/$1.events" && break; sleep 0.1; done
    grep -q '"listening"' "$work/$1.events" || { echo "the $1 host did not start" >&2; exit 1; }
    port=$(grep -o '"port":[0-9]*' "$work/$1.events" | head -1 | cut -d: -f2)
}

serve host never
host_pid=$pid
host_port=$port
code=$(grep -o '"code":"[0-9]*"' "$work/host.events" | head -1 | cut -d'"' -f4)
token=$(curl -sS -d "{\"code\":\"$code\",\"name\":\"bench\",\"kind\":\"cli\"}" "http://127.0.0.1:$host_port/v1/pair" |
    sed 's/.*"token":"\([^"]*\)".*/\1/')
status_body=$(curl -sS "http://127.0.0.1:$host_port/v1/status")
"$work/reply_reference" 0 "$status_body" > "$work/reference.port" &
pids+=("$!")
for _ in $(seq 1 50); do [ -s "$work/reference.port" ] && break; sleep 0.1; done
reference_port=$(cat "$work/reference.port")

usage() {
    local rss fds
    rss=$(awk '/^VmRSS/ {print $2 " " $3}' "/proc/$host_pid/status")
    fds=$(ls "/proc/$host_pid/fd" | wc -l)
    echo "host resident memory $rss, open descriptors $fds"
}

# run NAME ARGS...: one wrk run; its requests per second land in $work/NAME.rps.
run() {
    local name=$1; shift
    echo "== $name: wrk -t2 -c$connections -d${seconds}s"
    wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" > "$work/$name.out"
    grep -E "Requests/sec|Non-2xx|Socket errors|requests in| 99%| 50%" "$work/$name.out"
    awk '/Requests\/sec/ {print $2}' "$work/$name.out" > "$work/$name.rps"
}

# Slow connections beside the server: a partial head, then a byte a second; a connection the
# server closes is opened again at once, as an attacker would.
slow_clients() {
    exec python3 - "$1" "$slow" "$work/slow.stats" <<'PY'
import socket, sys, time, signal
port, count, stats = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
closed = 0
def connect():
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=1)
        s.setblocking(False)
        s.send(b"GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        return s
    except OSError:
        return None  # tried again in a second
def done(*_):
    with open(stats, "w") as f:
        f.write(f"{closed}\n")
    sys.exit(0)
signal.signal(signal.SIGTERM, done)
conns = [connect() for _ in range(count)]
while True:
    time.sleep(1)
    for i, s in enumerate(conns):
        if s is None:
            conns[i] = connect()
            continue
        try:
            s.send(b"a")
            if s.recv(1, socket.MSG_PEEK) == b"":
                raise ConnectionError
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            closed += 1
            conns[i] = connect()
PY
}

echo "== before: $(usage)"
run status "http://127.0.0.1:$host_port/v1/status"
slow_clients "$host_port" &
slow_pid=$!
pids+=("$slow_pid")
sleep 1
run status_slow "http://127.0.0.1:$host_port/v1/status"
kill -TERM "$slow_pid"
wait "$slow_pid" 2>/dev/null || true
echo "   ($slow slow connections beside it, reopened whenever the server closed one: it closed $(cat "$work/slow.stats" 2>/dev/null || echo ?))"
run reference "http://127.0.0.1:$reference_port/v1/status"
if [ -n "${QUENVAR_BENCH_COMPARE:-}" ]; then
    serve compare never "$QUENVAR_BENCH_COMPARE"
    compare_pid=$pid
    run compare_status "http://127.0.0.1:$port/v1/status"
    slow_clients "$port" &
    slow_pid=$!
    pids+=("$slow_pid")
    sleep 1
    run compare_status_slow "http://127.0.0.1:$port/v1/status"
    kill -TERM "$slow_pid" "$compare_pid"
    wait "$slow_pid" 2>/dev/null || true
    awk -v a="$(cat "$work/compare_status.rps")" -v b="$(cat "$work/compare_status_slow.rps")" \
        -v r="$(cat "$work/reference.rps")" \
        'BEGIN { printf "== the other build: %.0f req/s alone, %.0f with slow connections: %.2f and %.2f of the reference\n", a, b, a / r, b / r }'
fi
run whoami -H "Authorization: Bearer $token" "http://127.0.0.1:$host_port/v1/whoami"
awk -v a="$(cat "$work/status.rps")" -v b="$(cat "$work/status_slow.rps")" -v r="$(cat "$work/reference.rps")" \
    'BEGIN { printf "== GET /v1/status: %.0f req/s alone, %.0f with %d slow connections, reference %.0f: %.2f and %.2f of the reference\n", a, b, '"$slow"', r, a / r, b / r }'
sleep 1
echo "== after load: $(usage)"

echo "== guessing the pairing code for ${seconds}s with a free loop"
python3 - "$host_port" "$seconds" <<'PY'
import http.client, json, random, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
counts = {}
end = time.time() + seconds
while time.time() < end:
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("POST", "/v1/pair", json.dumps({"code": "%06d" % random.randrange(10**6), "kind": "cli"}),
              {"Content-Type": "application/json"})
    status = c.getresponse().status
    counts[status] = counts.get(status, 0) + 1
    c.close()
total = sum(counts.values())
print(f"   {total} attempts: {counts.get(401, 0)} compared (401), {counts.get(429, 0)} refused unread during the pause (429)"
      + (f", {counts.get(200, 0)} paired" if counts.get(200) else ""))
# Steady state: five guesses per pause at the ceiling, each a one-in-a-million chance.
ceiling = 15 * 60
years = 10**6 / 5 * ceiling / (365.25 * 24 * 3600)
print(f"   at the ceiling: 5 guesses per {ceiling // 60} minutes; expected time to guess a code {years:.1f} years "
      f"(median {years * 0.693:.1f}); before the pause ~530,000 guesses took 33 s")
PY
grep -c '"wrongPairingCodes"' "$work/host.events" | sed 's/^/   host warnings (wrongPairingCodes events): /'

echo "== a flood of approval requests (1000, nobody answers)"
serve flood ask
python3 - "$port" <<'PY'
import http.client, json, sys
port = int(sys.argv[1])
counts = {}
for i in range(1000):
    c = http.client.HTTPConnection("127.0.0.1", port)
    c.request("POST", "/v1/pair", json.dumps({"name": f"flood {i}", "kind": "agent"}))
    status = c.getresponse().status
    counts[status] = counts.get(status, 0) + 1
    c.close()
print(f"   {counts.get(202, 0)} accepted as pending (202), {counts.get(429, 0)} refused (429)")
PY
echo "   prompts shown to the user: $(grep -c '"event":"pairRequest"' "$work/flood.events")"
sleep 1
echo "== after:  $(usage)"
