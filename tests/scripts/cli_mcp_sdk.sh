#!/usr/bin/env bash
# `qvr mcp` driven by the official MCP TypeScript SDK's StdioClientTransport (the packages pinned in
# tests/mcp-sdk), against quenvar-host serve on a free loopback port: initialize, list tools, call
# tools, and the bridge's -32000 errors when qvr is not paired and when the host is down.
set -euo pipefail

if ! command -v node >/dev/null; then
    echo "Node.js is missing: the MCP SDK client test needs node 20 or later; skipped"
    exit 77
fi
build=${QUENVAR_BINARY_DIR:-build}
if [ ! -x "$build/quenvar-host" ] || [ ! -x "$build/qvr" ]; then echo "quenvar-host or qvr not built; skipped"; exit 77; fi
host=$(cd "$build" && pwd)/quenvar-host
qvr=$(cd "$build" && pwd)/qvr
source_dir=${QUENVAR_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

# The same pinned packages, installed in a directory of this test's own: install.sh runs `npm ci`,
# which empties node_modules first, so sharing one directory with a test running in parallel
# would pull the SDK from under it.
sdk=$(bash "$source_dir/tests/mcp-sdk/install.sh" "$build/mcp-sdk-qvr")
cp "$source_dir/tests/cli/qvr-mcp-bridge.test.mjs" "$sdk/"

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- host events:" >&2; cat "$work/events" >&2 || true; exit 1; }
wait_for() {
    for _ in $(seq 1 200); do
        if grep -q "$1" "$work/events" 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    fail "no event matching $1"
}

printf 'correct horse battery\n' > "$work/password"
chmod 600 "$work/password"
"$host" init --vault "$work/vault.json" --name Personal --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 > /dev/null 2>&1
mkfifo "$work/in"
"$host" serve --vault "$work/vault.json" --data-dir "$work/data" --port 0 \
    --password-file "$work/password" --secret-key-file "$work/secret-key" --approve never --events json \
    < "$work/in" > "$work/events" 2> "$work/errors" &
pid=$!
exec 3> "$work/in"
wait_for '"event":"listening"'
wait_for '"event":"pairingCode"'
port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$work/events" | head -1)
code=$(sed -n 's/.*"event":"pairingCode".*"code":"\([^"]*\)".*/\1/p' "$work/events" | tail -1)
url=http://127.0.0.1:$port

mkdir -p "$work/home" "$work/unpaired"
HOME=$work/home QVR_URL=$url "$qvr" pair "$code" --name "SDK bridge" > /dev/null || fail "pairing qvr"
# A port that was free a moment ago: nothing listens there.
dead=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

rc=0
(cd "$sdk" && QVR_BINARY="$qvr" QVR_TEST_HOME="$work/home" QVR_TEST_URL="$url" \
    QVR_TEST_DEAD_URL="http://127.0.0.1:$dead" QVR_TEST_UNPAIRED_HOME="$work/unpaired" \
    node --test --test-reporter=spec qvr-mcp-bridge.test.mjs) || rc=$?
[ "$rc" -eq 0 ] || fail "the SDK tests of qvr mcp failed (status $rc)"

echo quit >&3
wait "$pid" || fail "host exit status $?"
pid=
echo "qvr mcp under the MCP SDK: ok"
