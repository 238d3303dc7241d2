#!/usr/bin/env bash
# The headless host end to end: init a vault, serve it on a free loopback port, pair with curl by
# code and by approval, read status, whoami and generate, lock (423 and an unlock request) and
# unlock through the host's standard input, read an item, then stop it with SIGTERM (the item's last
# use is saved by then).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
skip_unless_built quenvar-host
skip_unless_commands curl python3

host_scratch
host_init "$work/vault/vault.json" > "$work/init.out"
[ "$(stat -c %a "$work/secret-key")" = 600 ] || fail "secret key file is not 0600"
grep -q '^QV-[A-Z2-7]\{4\}\(-[A-Z2-7]\{4\}\)\{7\}$' "$work/secret-key" || fail "secret key file content"
if grep -q "QV-" "$work/init.out"; then fail "the key was shown although a key file was given"; fi
if "$host" init --vault "$work/vault/vault.json" --password-file "$work/password" 2>/dev/null; then
    fail "init replaced an existing vault"
fi

# Bad command lines: usage errors exit 2, a missing vault 1, and no secret is taken from arguments.
set +e
"$host" serve --vault "$work/vault/vault.json" --password "x" >/dev/null 2>&1; [ $? -eq 2 ] || fail "--password accepted"
"$host" serve --port 70000 >/dev/null 2>&1; [ $? -eq 2 ] || fail "--port 70000 accepted"
"$host" serve --approve maybe >/dev/null 2>&1; [ $? -eq 2 ] || fail "--approve maybe accepted"
"$host" serve --vault "$work/none.json" --data-dir "$work/d2" --password-file "$work/password" </dev/null >/dev/null 2>&1
[ $? -eq 1 ] || fail "serving a missing vault"
set -e

host_serve "$work/vault/vault.json" "$work/data" --approve always

status=$(curl -sS "$base/v1/status")
[ "$(field "$status" locked)" = false ] || fail "status: $status"
[ "$(field "$status" vault)" = Quenvar ] || fail "status: $status"

# Guards: foreign host and web-page origin.
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: evil.example' "$base/v1/status")" = 403 ] || fail "host guard"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Origin: https://evil.example' "$base/v1/status")" = 403 ] || fail "origin guard"

# Pairing by code.
[ "$(curl -s -o /dev/null -w '%{http_code}' -d '{"code":"x","name":"bad"}' "$base/v1/pair")" = 401 ] || fail "wrong code"
reply=$(curl -sS -d "{\"code\":\"$code\",\"name\":\"e2e cli\",\"kind\":\"cli\"}" "$base/v1/pair")
token=$(field "$reply" token)
[ ${#token} -eq 43 ] || fail "token: $reply"
wait_for '"action":"paired"'
wait_for '"event":"pairingCode"' # a new code replaces the used one
[ "$(grep -c '"event":"pairingCode"' "$work/events")" -ge 2 ] || fail "pairing code did not change"

who=$(curl -sS -H "Authorization: Bearer $token" "$base/v1/whoami")
[ "$(field "$who" name)" = "e2e cli" ] || fail "whoami: $who"
[ "$(field "$who" kind)" = cli ] || fail "whoami: $who"
who=$(curl -sS -H "x-qvr-token: $token" "$base/v1/whoami")
[ "$(field "$who" locked)" = false ] || fail "whoami by x-qvr-token: $who"
password=$(field "$(curl -sS -H "Authorization: bearer $token" -d '{"length":32}' "$base/v1/generate")" password)
[ ${#password} -eq 32 ] || fail "generate: $password"

# Pairing by approval (the host approves on its own with --approve always).
reply=$(curl -sS -d '{"name":"e2e agent"}' "$base/v1/pair")
request=$(field "$reply" requestId)
wait_for '"event":"approved"'
reply=$(curl -sS "$base/v1/pair/$request")
[ "$(field "$reply" status)" = approved ] || fail "poll: $reply"
agent=$(field "$reply" token)
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $agent" "$base/v1/whoami")" = 200 ] || fail "approved token"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/v1/pair/$request")" = 404 ] || fail "token handed out twice"

# clients.json: owner-only, digests only.
[ "$(stat -c %a "$work/data/clients.json")" = 600 ] || fail "clients.json mode"
[ "$(stat -c %a "$work/data")" = 700 ] || fail "data directory mode"
if grep -q -- "$token" "$work/data/clients.json"; then fail "token stored in clients.json"; fi

# Lock through standard input: vault routes answer 423 and the host is asked to unlock.
echo lock >&3
wait_for '"event":"locked"'
reply=$(curl -s -w ' %{http_code}' -H "Authorization: Bearer $token" "$base/v1/items")
[ "${reply##* }" = 423 ] || fail "locked vault route: $reply"
wait_for '"event":"unlockRequested","client":"e2e cli"'
[ "$(field "$(curl -sS "$base/v1/status")" locked)" = true ] || fail "status while locked"
reply=$(curl -s -w ' %{http_code}' -X POST -H "Authorization: Bearer $token" "$base/v1/unlock-request")
[ "${reply##* }" = 202 ] || fail "unlock request: $reply"
wait_for '"action":"asked to unlock"'
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" -X POST "$base/v1/generate")" = 200 ] \
    || fail "generate while locked"

echo unlock >&3
wait_for '"event":"unlocked"'
[ "$(field "$(curl -sS "$base/v1/status")" locked)" = false ] || fail "status after unlock"

# Reading an item marks it used in memory only; the host writes the stamp on its next tick or, at
# the latest, when it stops (SIGTERM below follows at once).
before_read=$(sha256sum < "$work/vault/vault.json")
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "$base/v1/items/My%20Identity")" = 200 ] \
    || fail "read item"

# Revoke through standard input.
echo "revoke 1" >&3
wait_for '"event":"revoked"'
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "$base/v1/whoami")" = 401 ] || fail "revoked token"

kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || fail "host exit status $rc after SIGTERM"
wait_for '"event":"stopped"'
[ "$(sha256sum < "$work/vault/vault.json")" != "$before_read" ] || fail "the read's last use was not saved by the time the host stopped"
if grep -q -e "correct horse" -e "$(cat "$work/secret-key")" "$work/events" "$work/errors"; then fail "secret in output"; fi
# --approve ask: the host asks on its standard input; "n" declines the one on screen, "approve N" another.
host_serve "$work/vault/vault.json" "$work/data" --approve ask
first=$(field "$(curl -sS -d '{"name":"first"}' "$base/v1/pair")" requestId)
second=$(field "$(curl -sS -d '{"name":"second"}' "$base/v1/pair")" requestId)
wait_for '"event":"pairRequest","number":2'
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/v1/pair/$first")" = 202 ] || fail "pending before an answer"
echo n >&3
wait_for '"event":"denied","number":1'
echo "approve 2" >&3
wait_for '"event":"approved","number":2'
[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/v1/pair/$first")" = 403 ] || fail "declined request"
[ "$(field "$(curl -sS "$base/v1/pair/$second")" status)" = approved ] || fail "approved request"
host_stop
echo "host end to end: ok"
