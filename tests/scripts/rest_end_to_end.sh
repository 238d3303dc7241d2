#!/usr/bin/env bash
# The REST item routes end to end against quenvar-host with curl: pair, create, find, read, edit,
# share and trash an item; after each change the host locks and unlocks, so the vault file is
# opened again from disk and must hold the change. The host's activity shows each step.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
skip_unless_built quenvar-host
skip_unless_commands curl python3

host_scratch
reopens=0
reopen() {  # lock and unlock: the host drops the open vault and reads the file again
    reopens=$((reopens + 1))
    echo lock >&3
    wait_for '"event":"locked"' "$reopens"
    echo unlock >&3
    wait_for '"event":"unlocked"' "$reopens"
}

host_init "$work/vault.json" > /dev/null
host_serve "$work/vault.json" "$work/data"
token=$(field "$(curl -sS -d "{\"code\":\"$code\",\"name\":\"e2e\",\"kind\":\"cli\"}" "$base/v1/pair")" token)
api() { curl -sS -H "Authorization: Bearer $token" "$@"; }
status_of() { curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "$@"; }

# Create: a login for a site, titled after the site's host.
reply=$(api -X POST -d '{"url":"https://www.example.com/login","username":"ann","password":"s3cret/pw","tags":"work, mail"}' \
    "$base/v1/items")
id=$(field "$reply" id)
[ "$(field "$reply" title)" = example.com ] || fail "created: $reply"
[ "$(status_of "$base/v1/items/$id")" = 200 ] || fail "read by id"
wait_for '"event":"vaultChanged"'
reopen

# Find: by search, by site, by title prefix, by category and tag.
[ "$(field "$(api "$base/v1/items?q=exam")" 0.id)" = "$id" ] || fail "search"
[ "$(field "$(api "$base/v1/items?url=https://example.com/x")" 0.id)" = "$id" ] || fail "site list"
[ "$(field "$(api "$base/v1/items?category=logins,login&tag=MAIL")" 0.id)" = "$id" ] || fail "category and tag"
reply=$(api "$base/v1/items/exa")
[ "$(field "$reply" password)" = 's3cret/pw' ] || fail "read by prefix: $reply"
grep -q 's3cret\\/pw' <<< "$reply" || fail "slashes are written escaped: $reply"
[ "$(field "$(api "$base/v1/items/example.com/fields/username")" value)" = ann ] || fail "field route"
[ "$(field "$(api "$base/v1/read?ref=qvr://example.com/password")" value)" = 's3cret/pw' ] || fail "reference"

# Edit: a new title, a field of our own, history kept; then the old title names nothing.
reply=$(api -X PATCH -d '{"title":"Work / Mail","fields":[{"label":"PIN","value":"1234","kind":"secret"}]}' \
    "$base/v1/items/$id")
[ "$(field "$reply" title)" = "Work / Mail" ] || fail "edited: $reply"
reopen
reply=$(api "$base/v1/items/Work%20%2F%20Mail")
[ "$(field "$reply" id)" = "$id" ] || fail "encoded slash: $reply"
[ "$(field "$(api "$base/v1/items/$id/fields/pin")" kind)" = concealed ] || fail "edited field kind"
[ "$(status_of "$base/v1/items/example.com")" = 404 ] || fail "old title still found"

# Share: a passphrase-sealed file named after the title.
reply=$(api -X POST -d '{"expiresDays":3}' "$base/v1/items/$id/share")
[ "$(field "$reply" fileName)" = "Work - Mail.qvrshare" ] || fail "share: $reply"
[ "$(field "$reply" expiresAt)" != null ] || fail "share expiry: $reply"
[ "$(status_of -X POST -d '{"expiresDays":99999999}' "$base/v1/items/$id/share")" = 400 ] || fail "share too far"

# Trash: gone from lookups and lists once the file is read again.
reply=$(api -X DELETE "$base/v1/items/$id")
[ "$(field "$reply" trashed)" = true ] || fail "trash: $reply"
reopen
[ "$(status_of "$base/v1/items/$id")" = 404 ] || fail "trashed item still found"
[ "$(api "$base/v1/items?q=mail")" = "[]" ] || fail "trashed item still listed"

# Every step left one activity event, and the activity command shows them.
for action in "saved item" "read item" "listed items" "read field" "read reference" "updated item" \
    "shared item" "moved to trash"; do
    grep -q "\"action\":\"$action\"" "$work/events" || fail "no activity event for $action"
done
echo activity >&3
host_events=$work/errors wait_for "moved to trash: Work / Mail"
grep -q "e2e — saved item: example.com" "$work/errors" || fail "activity command: $(cat "$work/errors")"
grep -q "e2e — moved to trash: Work / Mail" "$work/errors" || fail "activity command: $(cat "$work/errors")"
if grep -q 's3cret' "$work/events" "$work/errors"; then fail "a secret in the host's output"; fi

host_stop
echo "rest end to end: ok"
