#!/usr/bin/env bash
# The official MCP TypeScript SDK (pinned in tests/mcp-sdk) against quenvar-host serve on a free
# loopback port: installs the pinned packages with npm ci, starts the host on a new vault and runs
# the SDK test file with node --test. Skipped only when Node.js is missing.
set -euo pipefail

if ! command -v node >/dev/null; then
    echo "Node.js is missing: the MCP SDK client test needs node 20 or later; skipped"
    exit 77
fi
host=${QUENVAR_BINARY_DIR:-build}/quenvar-host
if [ ! -x "$host" ]; then echo "quenvar-host not built; skipped"; exit 77; fi
source_dir=${QUENVAR_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

sdk=$(bash "$source_dir/tests/mcp-sdk/install.sh" "${QUENVAR_BINARY_DIR:-build}/mcp-sdk")

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- host events:" >&2; cat "$work/events" >&2 || true; exit 1; }
wait_for() {  # wait_for PATTERN: until a host event line matches
    for _ in $(seq 1 100); do
        if grep -q "$1" "$work/events" 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    fail "no event matching $1"
}

printf 'correct horse battery\n' > "$work/password"
chmod 600 "$work/password"
"$host" init --vault "$work/vault.json" --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 > /dev/null

mkfifo "$work/in"
"$host" serve --vault "$work/vault.json" --data-dir "$work/data" --port 0 \
    --password-file "$work/password" --secret-key-file "$work/secret-key" --approve never --events json \
    < "$work/in" > "$work/events" 2> "$work/errors" &
pid=$!
exec 3> "$work/in"   # the host's standard input stays open until we close it

wait_for '"event":"listening"'
wait_for '"event":"pairingCode"'
port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$work/events" | head -1)
code=$(sed -n 's/.*"event":"pairingCode".*"code":"\([^"]*\)".*/\1/p' "$work/events" | tail -1)
[ -n "$port" ] && [ -n "$code" ] || fail "no port or pairing code"

rc=0
(cd "$sdk" && QUENVAR_URL="http://127.0.0.1:$port" QUENVAR_PAIRING_CODE="$code" QUENVAR_HOST_INPUT="$work/in" \
    node --test --test-reporter=spec mcp.test.mjs) || rc=$?
[ "$rc" -eq 0 ] || fail "the SDK tests failed (status $rc)"

echo quit >&3
wait "$pid" || fail "host exit status $?"
pid=
if grep -q "correct horse" "$work/events" "$work/errors"; then fail "the master password was printed"; fi
echo "MCP SDK against the server: ok"
