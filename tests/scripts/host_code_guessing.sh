#!/usr/bin/env bash
# Guessing the pairing code against a running host: after the fifth wrong code the code changes,
# code attempts get 429 with Retry-After, the host warns (text line and event), and the user's
# "code new" ends the pause so the new code pairs at once.
set -euo pipefail

host=${QUENVAR_BINARY_DIR:-build}/quenvar-host
if [ ! -x "$host" ]; then echo "quenvar-host not built; skipped"; exit 77; fi
if ! command -v curl >/dev/null; then echo "curl missing; skipped"; exit 77; fi

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- host output:" >&2; cat "$work/out" >&2 || true; exit 1; }
wait_for() {  # wait_for FILE PATTERN
    for _ in $(seq 1 100); do
        if grep -q -- "$2" "$1" 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    fail "nothing matching $2 in $1"
}
pair() { curl -s -o "$work/reply" -D "$work/headers" -w '%{http_code}' -d "{\"code\":\"$1\",\"kind\":\"cli\"}" "$base/v1/pair"; }

printf 'correct horse battery\n' > "$work/password"
chmod 600 "$work/password"
"$host" init --vault "$work/vault.json" --password-file "$work/password" --secret-key-file "$work/secret-key" \
    --iterations 2000 > /dev/null 2>&1

for mode in text json; do
    : > "$work/out"
    mkfifo "$work/in-$mode"
    events=()
    [ "$mode" = json ] && events=(--events json)
    "$host" serve --vault "$work/vault.json" --data-dir "$work/data-$mode" --port 0 --password-file "$work/password" \
        --secret-key-file "$work/secret-key" --approve never "${events[@]}" < "$work/in-$mode" > "$work/out" 2>&1 &
    pid=$!
    exec 3> "$work/in-$mode"
    wait_for "$work/out" "listening"
    port=$(grep -o '127.0.0.1:[0-9]*\|"port":[0-9]*' "$work/out" | head -1 | grep -o '[0-9]*$')
    base="http://127.0.0.1:$port"
    code=$(grep -o 'Pairing code: [0-9]*\|"code":"[0-9]*"' "$work/out" | head -1 | grep -o '[0-9]\{6\}')
    wrong=000000; [ "$code" = 000000 ] && wrong=000001

    for _ in 1 2 3 4 5; do [ "$(pair "$wrong")" = 401 ] || fail "$mode: wrong code not 401"; done
    [ "$(pair "$code")" = 429 ] || fail "$mode: no pause after five wrong codes"
    grep -qi '^Retry-After: 1' "$work/headers" || fail "$mode: Retry-After missing"
    grep -q 'Try again in 1 second' "$work/reply" || fail "$mode: reply $(cat "$work/reply")"
    if [ "$mode" = json ]; then
        wait_for "$work/out" '{"event":"wrongPairingCodes","wrongCodes":5,"pauseSeconds":1}'
    else
        wait_for "$work/out" 'Someone may be guessing the pairing code: 5 wrong codes so far. The code was changed, and pairing by code is paused for 1 second.'
    fi

    echo "code new" >&3
    wait_for "$work/out" "Pairing by code is open again."
    fresh=$(grep -o 'Pairing code: [0-9]*\|"code":"[0-9]*"' "$work/out" | tail -1 | grep -o '[0-9]\{6\}')
    [ "$(pair "$fresh")" = 200 ] || fail "$mode: the user's new code did not pair at once: $(cat "$work/reply")"
    echo quit >&3
    wait "$pid"
    pid=
    exec 3>&-
done
echo "host code guessing: ok"
