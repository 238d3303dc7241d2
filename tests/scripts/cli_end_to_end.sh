#!/usr/bin/env bash
# qvr against the headless host: pair with the code from the host's events, then status, whoami,
# generate; items created, read (by id, title and prefix), edited, shared (the file opened by the
# host with the printed passphrase), attached files downloaded, trashed; inject and run with real
# references; lock it (status 4) and sign in while the host unlocks; revoke the token (status 2);
# stop the host (status 3).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
if [ ! -x "$host" ] || [ ! -x "$build/qvr" ]; then echo "quenvar-host or qvr not built; skipped"; exit 77; fi
qvr=$(cd "$build" && pwd)/qvr
skip_unless_commands python3

host_scratch
# expect STATUS COMMAND…: runs qvr, keeps its output in $out and $err, checks the exit status.
expect() {
    local want=$1; shift
    local rc=0
    "$qvr" "$@" > "$work/out" 2> "$work/err" || rc=$?
    out=$(cat "$work/out"); err=$(cat "$work/err")
    [ "$rc" -eq "$want" ] || fail "qvr $* exited $rc, want $want (out: $out; err: $err)"
}

host_init "$work/vault/vault.json" --name Personal > /dev/null 2>&1
host_serve "$work/vault/vault.json" "$work/data" --approve always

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

mode() { stat -c %a "$1"; }
py() { python3 -c "$@"; }

# Items: created with a generated password, a one-time secret, a concealed custom field and tags.
expect 0 item create --title Mail username=me@example.org --generate "otp=otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP" \
    "Security.PIN[password]=4321" --tags work,mail --notes "notes with user=x"
[[ $out =~ ^Created\ Mail\ \(([0-9A-F-]{36})\)$ ]] || fail "create: $out"
id=${BASH_REMATCH[1]}
for ref in "$id" "${id,,}" mail Mail MA; do
    expect 0 item get "$ref"
    [ "$(sed -n 1p "$work/out")" = "ID:               $id" ] || fail "get $ref: $out"
done
grep -qx 'password:         ••••••••' "$work/out" || fail "password not masked: $out"
grep -qx 'PIN:              ••••••••' "$work/out" || fail "PIN not masked: $out"
grep -qx 'Notes:            notes with user=x' "$work/out" || fail "notes: $out"
grep -qx 'Tags:             work, mail' "$work/out" || fail "tags: $out"
if grep -q 'username:.*x$' "$work/out"; then fail "a flag value became a field: $out"; fi
[ "$err" = "(secrets hidden — add --reveal, or --fields password)" ] || fail "hint: $err"
expect 0 get Mail
password=$out
[ ${#password} -eq 20 ] || fail "generated password: $password"
expect 0 item get Mail --reveal
grep -qxF "password:         $password" "$work/out" || fail "reveal: $out"
grep -qx 'PIN:              4321' "$work/out" || fail "reveal PIN: $out"
expect 0 get Mail username
[ "$out" = me@example.org ] || fail "get username: $out"
expect 0 item get Mail --fields "username, PIN"
[ "$out" = "me@example.org,4321" ] || fail "fields: $out"
expect 0 totp Mail
[[ $out =~ ^[0-9]{6}$ ]] || fail "totp: $out"
expect 0 --json item get Mail
py 'import json,sys; v=json.loads(sys.argv[1]); m="••••••••"
assert v["password"] == m and v["totp"] == m, v
assert all(f["value"] == m for f in v["fields"] if f["kind"] in ("concealed", "totp", "sshPrivateKey") and f["value"])
assert sys.argv[2] not in sys.argv[1] and "4321" not in sys.argv[1] and "JBSWY3DP" not in sys.argv[1]' "$out" "$password" \
    || fail "json masking: $out"
expect 0 list mail
[ "$(wc -l < "$work/out")" -eq 2 ] || fail "list: $out"
[[ $(sed -n 2p "$work/out") =~ ^$id\ +Mail\ +Personal\ +login\ +me@example.org\ +[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "list row: $out"
expect 0 vault list
[[ $(sed -n 2p "$work/out") =~ ^[0-9A-F-]{36}\ +Personal\ +[0-9]+$ ]] || fail "vault list: $out"
expect 1 item get Nope
[ "$err" = "No item matches “Nope”." ] || fail "missing item: $err"

# Edit: title, a field and a removed field; history keeps the old state on the host's side.
expect 0 item edit Mail --title "Mail Work" username=new@example.org --remove-field PIN
[ "$out" = "Updated Mail Work ($id)" ] || fail "edit: $out"
expect 0 get "Mail Work" username
[ "$out" = new@example.org ] || fail "edited username: $out"
expect 1 get "Mail Work" PIN
expect 1 item edit Mail
[ "$err" = "Nothing to change. Pass field=value, --title, --url, --notes or --tags." ] || fail "nothing to change: $err"

# inject: braced and bare references; nothing written when one fails.
printf 'user={{ qvr://Mail Work/username }}\npass=qvr://Personal/Mail%%20Work/password\n' > "$work/template"
expect 0 inject -i "$work/template" -o "$work/out.env"
[ "$(cat "$work/out.env")" = "$(printf 'user=new@example.org\npass=%s' "$password")" ] || fail "inject: $(cat "$work/out.env")"
[ "$(mode "$work/out.env")" = 600 ] || fail "inject output mode"
printf 'ok={{ qvr://Mail Work/username }} bad={{ qvr://Nope/password }}\n' > "$work/template"
expect 1 inject -i "$work/template" -o "$work/out.env"
[ "$err" = "No item matches “Nope”." ] || fail "inject failure: $err"
[ "$(cat "$work/out.env")" = "$(printf 'user=new@example.org\npass=%s' "$password")" ] || fail "inject failure wrote"
expect 0 read "qvr://Mail Work/password"
[ "$out" = "$password" ] || fail "read: $out"

# run: the secret reaches the child, is masked even when written in two pieces, the child's status
# and signal death come back.
printf 'TOKEN=qvr://Mail Work/password\nPLAIN=hello\n' > "$work/.env"
expect 5 run --env-file "$work/.env" -- sh -c 'printf "%s" "${TOKEN%??????????}"; printf "%s|%s\n" "${TOKEN#??????????}" "$PLAIN"; exit 5'
[ "$out" = "<concealed by qvr>|hello" ] || fail "run masking: $out"
expect 0 run --env-file "$work/.env" --no-masking -- sh -c 'printf "%s" "$TOKEN"'
[ "$out" = "$password" ] || fail "run without masking: $out"
expect 143 run --env-file "$work/.env" -- sh -c 'echo "$TOKEN"; kill -TERM $$'
[ "$out" = "<concealed by qvr>" ] || fail "run killed: $out"
printf 'TOKEN=qvr://Nope/password\n' > "$work/bad.env"
expect 1 run --env-file "$work/bad.env" -- sh -c 'touch "$0"' "$work/ran"
[ ! -e "$work/ran" ] || fail "the child ran although a reference failed"
# The child gets the core file limit qvr found, not the 0 qvr itself runs with (a sanitizer would
# lower it before qvr starts, unless told not to).
(ulimit -S -c 2048 && export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0 \
    TSAN_OPTIONS=${TSAN_OPTIONS:+$TSAN_OPTIONS:}disable_coredump=0 &&
    "$qvr" run --env-file "$work/.env" -- awk '/core file/ {print $5}' /proc/self/limits) \
    > "$work/out" 2> "$work/err" || fail "run with a core file limit: $(cat "$work/err")"
[ "$(cat "$work/out")" = 2097152 ] || fail "the child's core file limit: $(cat "$work/out")"

# share: the file is owner-only and the host opens it with the printed passphrase.
(cd "$work" && "$qvr" item share "Mail Work" --expires-in 7d) > "$work/out" 2> "$work/err" || fail "share: $(cat "$work/err")"
[ "$(sed -n 1p "$work/out")" = "Wrote Mail Work.qvrshare" ] || fail "share: $(cat "$work/out")"
[ "$(mode "$work/Mail Work.qvrshare")" = 600 ] || fail "share file mode"
passphrase=$(sed -n 2p "$work/out" | sed -e 's/^Passphrase: //' -e 's/   (send it over a different channel than the file)$//')
[[ $(sed -n 3p "$work/out") =~ ^Expires:\ \ \ \ [0-9]{4}-[0-9]{2}-[0-9]{2}T ]] || fail "share expiry: $(cat "$work/out")"
printf '%s\n' "$passphrase" > "$work/passphrase"
echo "open-share \"$work/Mail Work.qvrshare\" --passphrase-file $work/passphrase" >&3   # quoted: it has a blank
wait_for '"event":"shareOpened","title":"Mail Work"'
expect 1 item get "Mail Work"
[[ $err =~ ^Several\ items\ match\ “Mail\ Work”:\  ]] || fail "after opening the share: $err"

# Documents: an attached file downloaded whole, owner-only.
head -c 3000 /dev/urandom > "$work/report.bin"
expect 0 item create --category document --title Report "report.bin[file]=$(base64 -w0 "$work/report.bin")"
expect 0 document get Report --out-file "$work/downloaded.bin"
cmp -s "$work/report.bin" "$work/downloaded.bin" || fail "document bytes differ"
[ "$(mode "$work/downloaded.bin")" = 600 ] || fail "document mode"
[[ $err =~ ^Wrote\ .+downloaded\.bin\ \(3000\ bytes,\ .+\)$ ]] || fail "document report: $err"
"$qvr" document get Report | cmp -s - "$work/report.bin" || fail "document on standard output"

# Delete: to the Trash, then gone from lookups.
expect 0 item delete Report
[ "$out" = "Moved “Report” to Trash (restore it in Quenvar within 30 days)." ] || fail "delete: $out"
expect 1 item get Report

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

host_stop
expect 3 status
[[ $err =~ ^Quenvar\ isn\'t\ running\ \(.+\)\.\ Open\ the\ app\ first\.$ ]] || fail "stopped: $err"
if grep -q -e "correct horse" "$work/events" "$work/errors"; then fail "secret in host output"; fi
echo "qvr end to end: ok"
