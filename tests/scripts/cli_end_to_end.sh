#!/usr/bin/env bash
# qvr against the headless host: pair with the code from the host's events, then status, whoami,
# generate and the item commands; lock it (status 4) and sign in while the host unlocks; revoke the
# token (status 2); stop the host (status 3).
set -euo pipefail

build=${QUENVAR_BINARY_DIR:-build}
host=$build/quenvar-host
qvr=$build/qvr
if [ ! -x "$host" ] || [ ! -x "$qvr" ]; then echo "quenvar-host or qvr not built; skipped"; exit 77; fi
if ! command -v python3 >/dev/null; then echo "python3 missing; skipped"; exit 77; fi

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- host events:" >&2; cat "$work/events" >&2 || true; exit 1; }
field() { python3 -c 'import json,sys; v=json.loads(sys.argv[1]); print(v[sys.argv[2]])' "$1" "$2"; }
wait_for() {  # wait_for PATTERN: until a host event line matches
    for _ in $(seq 1 200); do
        if grep -q "$1" "$work/events" 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    fail "no event matching $1"
}
# expect STATUS COMMAND…: runs qvr, keeps its output in $out and $err, checks the exit status.
expect() {
    local want=$1; shift
    local rc=0
    "$qvr" "$@" > "$work/out" 2> "$work/err" || rc=$?
    out=$(cat "$work/out"); err=$(cat "$work/err")
    [ "$rc" -eq "$want" ] || fail "qvr $* exited $rc, want $want (out: $out; err: $err)"
}

printf 'correct horse battery\n' > "$work/password"
chmod 600 "$work/password"
"$host" init --vault "$work/vault/vault.json" --name Personal --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 > /dev/null 2>&1

mkfifo "$work/in"
"$host" serve --vault "$work/vault/vault.json" --data-dir "$work/data" --port 0 \
    --password-file "$work/password" --secret-key-file "$work/secret-key" --approve always --events json \
    < "$work/in" > "$work/events" 2> "$work/errors" &
pid=$!
exec 3> "$work/in"
wait_for '"event":"listening"'
port=$(field "$(grep '"event":"listening"' "$work/events")" port)
code=$(field "$(grep '"event":"pairingCode"' "$work/events" | tail -1)" code)

# The tool's own environment: its token file lives under this HOME.
export HOME=$work/home QVR_URL=http://127.0.0.1:$port
unset QVR_TOKEN XDG_DATA_HOME
mkdir -p "$HOME"

expect 0 status
[[ $out =~ ^Quenvar\ .+\ —\ unlocked\ \(vault\ “Personal”\)$ ]] || fail "status: $out"
expect 2 whoami
[ "$err" = "Not paired. Open Quenvar → Settings → Browser & Agents and run: qvr pair <code>" ] || fail "whoami unpaired: $err"
expect 1 pair 000000
[ "$err" = "Wrong pairing code. Open Quenvar → Settings → Browser & Agents for the current code." ] || fail "wrong code: $err"

code=$(field "$(grep '"event":"pairingCode"' "$work/events" | tail -1)" code)
expect 0 pair "$code" --name "e2e qvr"
token_file=$HOME/.local/share/Quenvar/cli-token
[ "$out" = "Paired. Token saved to $token_file" ] || fail "pair: $out"
[ "$(stat -c %a "$token_file")" = 600 ] || fail "token file mode"
[ "$(stat -c %a "$(dirname "$token_file")")" = 700 ] || fail "token directory mode"
[ "$(wc -c < "$token_file")" -eq 43 ] || fail "token file holds more than the token"

expect 0 whoami
[ "$(sed -n 1p "$work/out")" = "Client:      e2e qvr (cli)" ] || fail "whoami: $out"
[ "$(sed -n 3p "$work/out")" = "Permissions: list, read, create, update, trash, share, documents, unlock-request, mcp" ] \
    || fail "whoami permissions: $out"
expect 0 --json whoami
[ "$(field "$out" kind)" = cli ] || fail "whoami json: $out"
expect 0 --version
[[ $out =~ ^qvr\ [0-9] ]] || fail "version: $out"

expect 0 generate --length 32 --no-symbols
[[ $out =~ ^[A-Za-z0-9]{32}$ ]] || fail "generate: $out"
expect 0 gen --words 5
[ "$(tr -cd '-' <<< "$out" | wc -c)" -eq 4 ] || fail "generate words: $out"

# Locked: vault routes answer 423 (status 4), status needs no vault.
echo lock >&3
wait_for '"event":"locked"'
expect 4 item list
[ "$err" = 'The vault is locked. Unlock Quenvar (or run `qvr signin`) and try again.' ] || fail "locked list: $err"
expect 0 status
[[ $out =~ —\ locked$ ]] || fail "status locked: $out"

# signin waits, polling once a second, until the host is unlocked.
"$qvr" signin > "$work/signin.out" 2> "$work/signin.err" &
signin=$!
wait_for '"action":"asked to unlock"'
echo unlock >&3
wait_for '"event":"unlocked"'
rc=0; wait "$signin" || rc=$?
[ "$rc" -eq 0 ] || fail "signin exit $rc: $(cat "$work/signin.err")"
[ "$(cat "$work/signin.out")" = "Unlocked." ] || fail "signin: $(cat "$work/signin.out")"
grep -q "Asked Quenvar to unlock" "$work/signin.err" || fail "signin message: $(cat "$work/signin.err")"
expect 0 signin
[ "$out" = "Already unlocked." ] || fail "signin unlocked: $out"

# Revoked: 2 for every command but signin, which says 1.
echo "revoke 1" >&3
wait_for '"event":"revoked"'
expect 2 whoami
[ "$err" = "Not paired or token revoked. Run: qvr pair <code>" ] || fail "revoked: $err"
expect 1 signin

echo quit >&3
wait "$pid"
pid=
expect 3 status
[[ $err =~ ^Quenvar\ isn\'t\ running\ \(.+\)\.\ Open\ the\ app\ first\.$ ]] || fail "stopped: $err"
if grep -q -e "correct horse" "$work/events" "$work/errors"; then fail "secret in host output"; fi
echo "qvr end to end: ok"
