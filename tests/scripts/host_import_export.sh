#!/usr/bin/env bash
# The host's import, export and open-share, offline and typed into a running serve: detected
# sources, counts and warnings, owner-only exports that read back, all-or-nothing imports, and the
# vault lock that keeps a second serve or an offline command off a served vault.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
share=${QUENVAR_SOURCE_DIR:-.}/tests/data/share/known_answer.qvrshare
skip_unless_built quenvar-host
skip_unless_commands python3

host_scratch
items_in() {  # items_in EXPORT.json: the number of items of a JSON export
    python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["items"]))' "$1"
}

printf 'correct horse battery staple\n' > "$work/passphrase"
chmod 600 "$work/passphrase"
vault="$work/vault/vault.json"
host_init "$vault" >/dev/null
flags=(--vault "$vault" --password-file "$work/password" --secret-key-file "$work/secret-key")

cat > "$work/chrome.csv" <<'CSV'
name,url,username,password,note
Mail,https://mail.example.com/,me@example.com,"pa,ss""word",first
Bank,https://www.bank.example/,customer,s3cret,
CSV

# Offline import: the detected source and the count.
"$host" import "$work/chrome.csv" "${flags[@]}" > "$work/out" 2> "$work/err" || fail "import"
grep -q 'Read the file as “Google Chrome” (chromeCSV). Added 2 items to the vault “Personal”.' "$work/out" \
    || fail "import report"
[ ! -s "$work/err" ] || fail "warnings where none are due"

# A file nothing reads, a missing file and an unknown vault name add nothing (and ask no secret).
printf 'just,some\ncolumns,here\n' > "$work/unknown.csv"
set +e
"$host" import "$work/unknown.csv" --vault "$vault" </dev/null > "$work/out" 2> "$work/err"; rc=$?
set -e
[ $rc -eq 1 ] || fail "unknown format exit $rc"
grep -q "This doesn't look like an export from a password manager or browser." "$work/err" || fail "unknown format message"
if grep -q "Secret Key" "$work/err"; then fail "a secret was asked for a file nothing reads"; fi
"$host" import "$work/none.csv" "${flags[@]}" >/dev/null 2>&1 && fail "import of a missing file"
"$host" import "$work/chrome.csv" --vault-name Nowhere "${flags[@]}" > /dev/null 2> "$work/err" && fail "unknown vault name"
grep -q 'No vault is named “Nowhere”' "$work/err" || fail "unknown vault message"
# A browser export whose quote never closes: refused, not read up to the quote.
printf 'name,url,username,password,note\nMail,https://m.example/,me,"pw,\nBank,https://b.example/,me,pw,\n' \
    > "$work/cut.csv"
"$host" import "$work/cut.csv" "${flags[@]}" > /dev/null 2> "$work/err" && fail "import of a CSV with an unclosed quote"
grep -q 'the quoted value that begins on line 2 is never closed' "$work/err" || fail "unclosed quote message"
rc=0; "$host" import "$work/chrome.csv" --source nosuch "${flags[@]}" >/dev/null 2>&1 || rc=$?
[ $rc -eq 2 ] || fail "--source nosuch exit $rc"
"$host" import --source genericCSV "$work/chrome.csv" "${flags[@]}" > "$work/out" || fail "import with --source"
grep -q '(genericCSV). Added 2 items' "$work/out" || fail "given source"

# Offline export: owner-only, a warning on the terminal, never over an existing file.
"$host" export --format csv --out "$work/export.csv" "${flags[@]}" > "$work/out" 2> "$work/err" || fail "export csv"
[ "$(stat -c %a "$work/export.csv")" = 600 ] || fail "export mode"
grep -q 'holds every secret of the vault in the clear' "$work/err" || fail "export warning"
head -1 "$work/export.csv" | grep -qx 'title,url,username,password,otpauth,notes,tags,category' || fail "csv header"
grep -q '"pa,ss""word"' "$work/export.csv" || fail "csv password"
"$host" export --format csv --out "$work/export.csv" "${flags[@]}" >/dev/null 2> "$work/err" && fail "export over a file"
grep -q 'already exists' "$work/err" || fail "existing export message"
"$host" export --format json --out "$vault" "${flags[@]}" >/dev/null 2>&1 && fail "export over the vault"
"$host" export --format json --out "$work/export.json" "${flags[@]}" > "$work/out" 2>/dev/null || fail "export json"
[ "$(stat -c %a "$work/export.json")" = 600 ] || fail "json export mode"
total=$(items_in "$work/export.json")
[ "$total" -eq 6 ] || fail "json export holds $total items, want 2 starter + 4 imported"

# Round trip into a second vault: the JSON export and the CSV export read back.
other="$work/other/vault.json"
"$host" init --vault "$other" --password-file "$work/password" --secret-key-file "$work/other-key" \
    --iterations 2000 >/dev/null
oflags=(--vault "$other" --password-file "$work/password" --secret-key-file "$work/other-key")
"$host" import "$work/export.json" "${oflags[@]}" > "$work/out" || fail "import of the JSON export"
grep -q '(quenvarJSON). Added 6 items' "$work/out" || fail "json round trip"
"$host" import "$work/export.csv" "${oflags[@]}" > "$work/out" || fail "import of the CSV export"
grep -q '(quenvarCSV). Added 6 items' "$work/out" || fail "csv round trip"
"$host" export --format json --out "$work/other.json" "${oflags[@]}" >/dev/null 2>&1
python3 - "$work/export.json" "$work/other.json" <<'PY' || fail "round trip lost data"
import json, sys
a = json.load(open(sys.argv[1]))["items"]
b = json.load(open(sys.argv[2]))["items"]
def strip(item):
    return {k: v for k, v in item.items() if k not in ("id", "vaultId")}
want = [strip(i) for i in a]
got = [strip(i) for i in b]
assert all(w in got for w in want), "an item of the JSON export did not come back whole"
PY

# Offline open-share.
"$host" open-share "$share" --passphrase-file "$work/passphrase" "${flags[@]}" > "$work/out" || fail "open-share"
grep -q 'added “Known answer” to the vault “Personal”' "$work/out" || fail "open-share report"
printf 'wrong\n' > "$work/wrong"
"$host" open-share "$share" --passphrase-file "$work/wrong" "${flags[@]}" >/dev/null 2>&1 && fail "wrong passphrase"

# Serve holds the vault: a second serve and offline commands refuse and say where to type them.
host_serve "$vault" "$work/data" --approve never
set +e
"$host" serve "${flags[@]}" --data-dir "$work/data2" --port 0 </dev/null > /dev/null 2> "$work/err"; rc=$?
set -e
[ $rc -eq 1 ] || fail "second serve exit $rc"
grep -q 'is open in another quenvar-host' "$work/err" || fail "second serve message"
"$host" import "$work/chrome.csv" "${flags[@]}" > /dev/null 2> "$work/err" && fail "offline import of a served vault"
grep -qF "$vault is open in another quenvar-host; type “import $work/chrome.csv” there." "$work/err" \
    || fail "lock refusal message"

# The same commands typed into serve.
echo "import \"$work/chrome.csv\" --vault-name personal" >&3
wait_for '"event":"imported","source":"chromeCSV","vault":"Personal","added":2'
echo "import $work/unknown.csv" >&3
echo "export --format json --out $work/served.json" >&3
wait_for '"event":"exported","format":"json"'
[ "$(items_in "$work/served.json")" -eq 9 ] || fail "served export count"
[ "$(stat -c %a "$work/served.json")" = 600 ] || fail "served export mode"
# A file name with blanks, in quotes: the console's help says how.
# Its passphrase file can be read by others: a warning, as offline.
cp "$share" "$work/known answer.qvrshare"
cp "$work/passphrase" "$work/open passphrase"
chmod 644 "$work/open passphrase"
echo "open-share \"$work/known answer.qvrshare\" --passphrase-file '$work/open passphrase'" >&3
wait_for '"event":"shareOpened","title":"Known answer"'
host_events=$work/errors wait_for "Warning: $work/open passphrase can be read by other users"
echo help >&3
host_events=$work/errors wait_for 'A file name with blanks goes in quotes, as in: import "My Passwords.csv"'
echo "open-share $share" >&3
echo "correct horse battery staple" >&3
wait_for '"event":"shareOpened"' 2
[ "$(grep -c '"event":"shareOpened"' "$work/events")" -eq 2 ] || fail "share opened with a typed passphrase"
host_stop
grep -q "This doesn't look like an export" "$work/errors" || fail "served unknown format message"
if grep -q -e "correct horse" -e "s3cret" "$work/events" "$work/errors"; then fail "secret in the host's output"; fi

# The vault is free again once serve has stopped; everything it added was saved.
"$host" export --format json --out "$work/after.json" "${flags[@]}" >/dev/null 2>&1 || fail "export after serve"
[ "$(items_in "$work/after.json")" -eq 11 ] || fail "items after serve"
echo "host import and export: ok"
