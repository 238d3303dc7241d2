#!/usr/bin/env bash
# Installs the pinned MCP TypeScript SDK (package.json + package-lock.json beside this script) with
# `npm ci` into the directory given (default: $QUENVAR_BINARY_DIR/mcp-sdk), copies the *.test.mjs
# files there so that their imports resolve, and prints that directory. Test scripts that need the
# SDK share one install through this script: it installs once per lock file (npm ci would remove
# node_modules under a test that is running from it), under a lock so parallel runs do not race.
# Exits 77 (a test that runs it as `sdk=$(bash install.sh)` under set -e then skips) when npm is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target=${1:-${QUENVAR_BINARY_DIR:-build}/mcp-sdk}
if ! command -v npm >/dev/null; then
    echo "npm is missing: install Node.js 20 with npm to run the MCP SDK tests; skipped" >&2
    exit 77
fi
mkdir -p "$target"
target=$(cd "$target" && pwd)
(
    flock 9
    cp "$here"/*.test.mjs "$target/"
    if [ -d "$target/node_modules" ] && cmp -s "$here/package-lock.json" "$target/.installed-lock.json"; then
        exit 0
    fi
    rm -f "$target/.installed-lock.json"
    cp "$here/package.json" "$here/package-lock.json" "$target/"
    # Quiet unless it fails: its log goes to standard error then.
    if ! (cd "$target" && npm ci --no-audit --no-fund --prefer-offline >"$target/npm-ci.log" 2>&1); then
        cat "$target/npm-ci.log" >&2
        echo "npm ci failed in $target" >&2
        exit 1
    fi
    cp "$here/package-lock.json" "$target/.installed-lock.json"
) 9>"$target/.install.lock"
echo "$target"
