#!/usr/bin/env bash
# `qvr mcp` driven by the official MCP TypeScript SDK's StdioClientTransport (the packages pinned in
# tests/mcp-sdk), against quenvar-host serve on a free loopback port: initialize, list tools, call
# tools, and the bridge's -32000 errors when qvr is not paired and when the host is down.
set -euo pipefail

if ! command -v node >/dev/null; then
    echo "Node.js is missing: the MCP SDK client test needs node 20 or later; skipped"
    exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
if [ ! -x "$host" ] || [ ! -x "$build/qvr" ]; then echo "quenvar-host or qvr not built; skipped"; exit 77; fi
host=$(cd "$build" && pwd)/quenvar-host
qvr=$(cd "$build" && pwd)/qvr
source_dir=${QUENVAR_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

# The same pinned packages, installed in a directory of this test's own: install.sh runs `npm ci`,
# which empties node_modules first, so sharing one directory with a test running in parallel
# would pull the SDK from under it.
sdk=$(bash "$source_dir/tests/mcp-sdk/install.sh" "$build/mcp-sdk-qvr")
cp "$source_dir/tests/cli/qvr-mcp-bridge.test.mjs" "$sdk/"

host_scratch
host_init "$work/vault.json" --name Personal > /dev/null 2>&1
host_serve "$work/vault.json" "$work/data" --approve never
url=$base

mkdir -p "$work/home" "$work/unpaired"
HOME=$work/home QVR_URL=$url "$qvr" pair "$code" --name "SDK bridge" > /dev/null || fail "pairing qvr"
# A port that was free a moment ago: nothing listens there.
dead=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

rc=0
(cd "$sdk" && QVR_BINARY="$qvr" QVR_TEST_HOME="$work/home" QVR_TEST_URL="$url" \
    QVR_TEST_DEAD_URL="http://127.0.0.1:$dead" QVR_TEST_UNPAIRED_HOME="$work/unpaired" \
    node --test --test-reporter=tap qvr-mcp-bridge.test.mjs) || rc=$?
[ "$rc" -eq 0 ] || fail "the SDK tests of qvr mcp failed (status $rc)"

host_stop
echo "qvr mcp under the MCP SDK: ok"
