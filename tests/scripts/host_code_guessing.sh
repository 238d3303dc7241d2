#!/usr/bin/env bash
# Guessing the pairing code against a running host: after the fifth wrong code the code changes,
# code attempts get 429 with Retry-After, the host warns (text line and event), and the user's
# "code new" ends the pause so the new code pairs at once.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
skip_unless_built quenvar-host
skip_unless_commands curl

host_scratch
host_events=$work/out  # text or JSON events and messages, both streams
pair() { curl -s -o "$work/reply" -D "$work/headers" -w '%{http_code}' -d "{\"code\":\"$1\",\"kind\":\"cli\"}" "$base/v1/pair"; }

host_init "$work/vault.json" > /dev/null 2>&1

for mode in text json; do
    : > "$work/out"
    mkfifo "$work/in-$mode"
    events=()
    [ "$mode" = json ] && events=(--events json)
    "$host" serve --vault "$work/vault.json" --data-dir "$work/data-$mode" --port 0 --password-file "$work/password" \
        --secret-key-file "$work/secret-key" --approve never "${events[@]}" < "$work/in-$mode" > "$work/out" 2>&1 &
    pid=$!
    exec 3> "$work/in-$mode"
    wait_for "listening"
    port=$(grep -o '127.0.0.1:[0-9]*\|"port":[0-9]*' "$work/out" | head -1 | grep -o '[0-9]*$')
    base="http://127.0.0.1:$port"
    code=$(grep -o 'Pairing code: [0-9]*\|"code":"[0-9]*"' "$work/out" | head -1 | grep -o '[0-9]\{6\}')
    wrong=000000; [ "$code" = 000000 ] && wrong=000001

    for _ in 1 2 3 4 5; do [ "$(pair "$wrong")" = 401 ] || fail "$mode: wrong code not 401"; done
    [ "$(pair "$code")" = 429 ] || fail "$mode: no pause after five wrong codes"
    grep -qi '^Retry-After: 1' "$work/headers" || fail "$mode: Retry-After missing"
    grep -q 'Try again in 1 second' "$work/reply" || fail "$mode: reply $(cat "$work/reply")"
    if [ "$mode" = json ]; then
        wait_for '{"event":"wrongPairingCodes","wrongCodes":5,"pauseSeconds":1}'
    else
        wait_for 'Someone may be guessing the pairing code: 5 wrong codes so far. The code was changed, and pairing by code is paused for 1 second.'
    fi

    echo "code new" >&3
    wait_for "Pairing by code is open again."
    fresh=$(grep -o 'Pairing code: [0-9]*\|"code":"[0-9]*"' "$work/out" | tail -1 | grep -o '[0-9]\{6\}')
    [ "$(pair "$fresh")" = 200 ] || fail "$mode: the user's new code did not pair at once: $(cat "$work/reply")"
    host_stop
done
echo "host code guessing: ok"
