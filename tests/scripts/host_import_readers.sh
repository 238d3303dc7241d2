#!/usr/bin/env bash
# The readers of other managers' exports, each reached through `quenvar-host import` with a real
# export: the source it is read as, the count, the warnings due, values that land in the vault,
# and the files that are refused (a password-protected Bitwarden export, a CSV whose quote never
# closes) adding nothing.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/host.sh"
fixtures=${QUENVAR_SOURCE_DIR:-.}/../shared/fixtures/import
skip_unless_built quenvar-host
if [ ! -d "$fixtures" ]; then echo "real exports not found at $fixtures; skipped"; exit 77; fi
skip_unless_commands python3

host_scratch
fail() { echo "FAIL: $*" >&2; for f in out err; do [ -f "$work/$f" ] && { echo "--- $f:" >&2; cat "$work/$f" >&2; }; done; exit 1; }

vault="$work/vault/vault.json"
host_init "$vault" >/dev/null
flags=(--vault "$vault" --password-file "$work/password" --secret-key-file "$work/secret-key")
count() {  # the number of items in the vault, through a JSON export
    rm -f "$work/count.json"
    "$host" export --format json --out "$work/count.json" "${flags[@]}" >/dev/null 2>&1 || fail "export"
    python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["items"]))' "$work/count.json"
}

# file | --source given (empty: detected) | source read as | items added | warnings due
imports=(
    "bitwarden-json/keepassxc__bitwarden_export.json||bitwardenJSON|4|0"
    "bitwarden-csv/pass-import__bitwarden.csv||bitwardenCSV|14|0"
    "bitwarden-csv/pass-import__bitwarden-org.csv||bitwardenCSV|14|0"
    "enpass-json/pass-import__enpass.json||enpassJSON|14|0"
    "roboform-csv/pass-import__roboform.csv||roboFormCSV|14|0"
    "dashlane-csv/bitwarden-clients__dashlane-credentials-otpurl.csv||dashlaneCSV|1|0"
    "dashlane-csv/bitwarden-clients__dashlane-personal-info.csv||dashlaneCSV|5|0"
    "dashlane-csv/pass-import__dashlane.csv|dashlaneCSV|dashlaneCSV|14|1"
    "lastpass-csv/pass-import__lastpass.csv||lastPassCSV|14|0"
    "nordpass-csv/pass-import__nordpass.csv||nordPassCSV|14|0"
    "protonpass-csv/webclients__protonpass.csv||protonPassCSV|4|0"
)
total=$(count)
for entry in "${imports[@]}"; do
    IFS='|' read -r file given source added warnings <<<"$entry"
    args=("$fixtures/$file")
    [ -n "$given" ] && args+=(--source "$given")
    "$host" import "${args[@]}" "${flags[@]}" > "$work/out" 2> "$work/err" || fail "import of $file"
    grep -q "($source). Added $added item" "$work/out" || fail "$file: not read as $source with $added items"
    [ "$(grep -c '^Warning: ' "$work/err" || true)" -eq "$warnings" ] || fail "$file: want $warnings warnings"
    cat "$work/err" >> "$work/warnings"
    total=$((total + added))
done
grep -q '^Warning: The file has no header row; its columns were read as title, website, username, password and note.$' \
    "$work/warnings" || fail "header-less Dashlane warning"
[ "$(count)" -eq "$total" ] || fail "the vault does not hold every imported item"

# Values that must arrive as the exports hold them.
python3 - "$work/count.json" <<'PY' || fail "imported values"
import json, sys
items = json.load(open(sys.argv[1]))["items"]
def item(title, category=None):
    found = [i for i in items if i["title"] == title and (category is None or i["category"] == category)]
    assert found, f"no item {title!r} ({category})"
    return found[0]
def value(i, label):
    return next((f["value"] for f in i["fields"] if f["label"].lower() == label.lower()), None)

login = item("Login Name")  # Bitwarden JSON
assert login["urls"] == ["https://mail.google.com", "https://google.com", "https://gmail.com"], login["urls"]
assert value(login, "one-time password").startswith("otpauth://totp/Google:"), login
proton = item("login title")  # Proton Pass: two websites in one cell
assert proton["urls"] == ["https://example.com/", "https://proton.me/"], proton["urls"]
card = item("credit card title")  # Proton Pass: the card's details written as JSON
assert value(card, "number") == "4242424242424242" and card["notes"] == "credit card note", card
otp = item("example.com", "login")  # Dashlane's "otpUrl" column
assert value(otp, "one-time password") == "anotherTOTPSeed", otp
aib = [i for i in items if i["title"] == "aib" and value(i, "oldpin")]  # Bitwarden CSV, CR LF in "fields"
assert aib and value(aib[0], "pin") == "462916", "pin and oldpin"
note = [i for i in items if i["title"] == "note" and i["category"] == "secureNote" and "lunchbox" in i["notes"]]
assert note, "LastPass multi-line note"
assert not [i for i in items if i["title"] == "Emails/WS"], "a NordPass folder row became an item"
PY

# Refused files add nothing: a password-protected Bitwarden export and a CSV whose quote never closes.
before=$(count)
set +e
"$host" import "$fixtures/bitwarden-json/keepassxc__bitwarden_encrypted_export.json" "${flags[@]}" \
    > "$work/out" 2> "$work/err"; rc=$?
set -e
[ $rc -eq 1 ] || fail "encrypted export exit $rc"
grep -q 'Could not open archive: This Bitwarden export is password-protected. Export again as unencrypted JSON.' \
    "$work/err" || fail "encrypted export message"
printf 'url,username,password,totp,extra,name,grouping,fav\nhttps://a.example,me,pw,,,a,,0\nhttps://b.example,me,"pw,,,b,,0\n' \
    > "$work/cut.csv"
set +e
"$host" import "$work/cut.csv" --source lastPassCSV "${flags[@]}" > "$work/out" 2> "$work/err"; rc=$?
set -e
[ $rc -eq 1 ] || fail "unclosed quote exit $rc"
grep -q 'That file could not be read: the quoted value that begins on line 3 is never closed' "$work/err" \
    || fail "unclosed quote message"
[ "$(count)" -eq "$before" ] || fail "a refused file added items"
if grep -q -e "mypassword" -e "correct horse" "$work/out" "$work/err"; then fail "a secret in the host's output"; fi
echo "host import of every reader: ok"
