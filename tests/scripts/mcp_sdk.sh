#!/usr/bin/env bash
# The official MCP TypeScript SDK (pinned in tests/mcp-sdk) against quenvar-host serve on a free
# loopback port: installs the pinned packages with npm ci, starts the host on a new vault and runs
# the SDK test file with node --test. Skipped only when Node.js or npm is missing.
set -euo pipefail

if ! command -v node >/dev/null; then
    echo "Node.js is missing: the MCP SDK client test needs node 20 or later; skipped"
    exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
skip_unless_built quenvar-host
source_dir=${QUENVAR_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

sdk=$(bash "$source_dir/tests/mcp-sdk/install.sh" "$build/mcp-sdk")

host_scratch
host_init "$work/vault.json" > /dev/null
host_serve "$work/vault.json" "$work/data" --approve never

rc=0
(cd "$sdk" && QUENVAR_URL="$base" QUENVAR_PAIRING_CODE="$code" QUENVAR_HOST_INPUT="$host_input" \
    node --test --test-reporter=tap mcp.test.mjs) || rc=$?
[ "$rc" -eq 0 ] || fail "the SDK tests failed (status $rc)"

host_stop
if grep -q "correct horse" "$work/events" "$work/errors"; then fail "the master password was printed"; fi
echo "MCP SDK against the server: ok"
