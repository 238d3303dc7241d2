#!/usr/bin/env bash
# Loopback load test of the local API with wrk: requests per second and p99 latency for GET
# /v1/status and an authenticated GET /v1/whoami, the host's resident memory and open file
# descriptors before and after, and any failed requests.
#   bench/server_wrk.sh [seconds] [connections]     (defaults 10 and 16)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-16}
build=${QUENVAR_BUILD_DIR:-build/release}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }
if [ ! -x "$build/quenvar-host" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quenvar-host >/dev/null
fi

work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

(umask 077; head -c 18 /dev/urandom | base64 > "$work/password")
"$build/quenvar-host" init --vault "$work/vault.json" --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 >/dev/null 2>&1
mkfifo "$work/in"
"$build/quenvar-host" serve --vault "$work/vault.json" --data-dir "$work" --port 0 --approve never \
    --password-file "$work/password" --secret-key-file "$work/secret-key" --events json \
    < "$work/in" > "$work/events" 2>/dev/null &
pid=$!
exec 3> "$work/in"
for _ in $(seq 1 100); do grep -q '"listening"' "$work/events" && break; sleep 0.1; done
port=$(grep -o '"port":[0-9]*' "$work/events" | head -1 | cut -d: -f2)
code=$(grep -o '"code":"[0-9]*"' "$work/events" | head -1 | cut -d'"' -f4)
token=$(curl -sS -d "{\"code\":\"$code\",\"name\":\"bench\",\"kind\":\"cli\"}" "http://127.0.0.1:$port/v1/pair" |
    sed 's/.*"token":"\([^"]*\)".*/\1/')

usage() {
    local rss fds
    rss=$(awk '/^VmRSS/ {print $2 " " $3}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    echo "host resident memory $rss, open descriptors $fds"
}

echo "== before: $(usage)"
run() {
    local name=$1; shift
    echo "== $name: wrk -t2 -c$connections -d${seconds}s"
    wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" | tee "$work/wrk.out" |
        grep -E "Requests/sec|Non-2xx|Socket errors|requests in| 99%| 50%"
    if grep -qE "Non-2xx|Socket errors" "$work/wrk.out"; then echo "   (some requests failed, see above)"; fi
}
run "GET /v1/status" "http://127.0.0.1:$port/v1/status"
run "GET /v1/whoami (authenticated)" -H "Authorization: Bearer $token" "http://127.0.0.1:$port/v1/whoami"
sleep 1
echo "== after:  $(usage)"
