#!/usr/bin/env bash
# No item secret stays in the host's memory once the vault locks: two long canary secrets (an
# imported password and a concealed field) are counted in every readable mapping of the serving
# host (/proc/PID/mem, which its non-dumpable state lets only a reader with CAP_SYS_PTRACE open)
# while unlocked and read, after lock, after unlock, reads and lock again, and after an import typed
# into serve and lock. Also the hardened process, of a host run as another user: its core file
# limit is 0, its /proc/PID files are root's, and a process of its user cannot read its memory.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/lib/host.sh
skip_unless_built quenvar-host
skip_unless_commands curl python3
capabilities=$(sed -n 's/^CapEff:\t*//p' /proc/self/status)
if (( (0x$capabilities >> 19 & 1) == 0 )); then
    echo "reading another process's memory needs root with CAP_SYS_PTRACE; skipped"
    exit 77
fi
if nm -C "$host" 2>/dev/null | grep -q __asan_init || ldd "$host" | grep -q 'libasan\|libtsan'; then
    echo "sanitizer build: its allocator keeps freed blocks as they were; skipped"
    exit 77
fi

host_scratch
# Core files allowed to start with, as far as the hard limit lets: the host must lower the limit itself.
ulimit -S -c "$(ulimit -H -c)"
[ "$(ulimit -c)" != 0 ] || echo "the hard core file limit is 0 here: the host's own limit shows little"
vault=$work/vault.json
host_init "$vault" > /dev/null 2>&1 || fail "init"

# Canaries are random, so that nothing but this run can hold them; 40 characters each.
canary() { python3 -c 'import secrets; print(secrets.token_hex(20))'; }
password1=$(canary); concealed1=$(canary); password2=$(canary); concealed2=$(canary); created=$(canary)
# bitwarden NAME PASSWORD CONCEALED: an export with one login and a hidden custom field.
bitwarden() {
    local login='"login":{"username":"me","password":"%s","uris":[{"uri":"https://%s.example"}]}'
    printf '{"encrypted":false,"folders":[],"items":[{"type":1,"name":"%s",'"$login"',"fields":[{"name":"pin","value":"%s","type":1}]}]}\n' \
        "$1" "$2" "$1" "$3" > "$work/$1.json"
}
bitwarden mail "$password1" "$concealed1"
"$host" import "$work/mail.json" --vault "$vault" --password-file "$work/password" \
    --secret-key-file "$work/secret-key" > "$work/out" 2> "$work/err" || fail "offline import"
rm "$work/mail.json"

host_serve "$vault" "$work/data" --approve never
token=$(field "$(curl -sS -d "{\"code\":\"$code\",\"name\":\"memory\",\"kind\":\"cli\"}" "$base/v1/pair")" token)
api() { curl -sS -o /dev/null -H "Authorization: Bearer $token" "$@" || fail "request $*"; }

# uses NAME: the item read in every way a client reads one (list, search, whole item, one field).
uses() {
    local id
    id=$(curl -sS -H "Authorization: Bearer $token" "$base/v1/items?q=$1" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["id"])') || fail "search $1"
    api "$base/v1/items"
    api "$base/v1/items/$id"
    api "$base/v1/items/$id/fields/password"
    api "$base/v1/items/$id/fields/pin"
}

# copies SECRET…: how many times each secret lies in the host's readable memory, one count a line.
copies() {
    python3 - "$pid" "$@" <<'PY'
import re, sys
pid, needles = sys.argv[1], [s.encode() for s in sys.argv[2:]]
counts = [0] * len(needles)
with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
    for line in maps:
        m = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+)", line)
        start, end, perms = int(m[1], 16), int(m[2], 16), m[3]
        if perms[0] != "r" or "[vvar]" in line or "[vsyscall]" in line:
            continue
        # Chunks overlap by a needle's length, so no copy is missed at a border or counted twice.
        overlap = max(len(n) for n in needles) - 1
        at, tail = start, b""
        while at < end:
            size = min(1 << 24, end - at)
            try:
                mem.seek(at)
                chunk = mem.read(size)
            except OSError:
                break
            data = tail + chunk
            for i, n in enumerate(needles):
                counts[i] += data.count(n)
            tail = data[-overlap:] if len(data) >= overlap else data
            for i, n in enumerate(needles):
                counts[i] -= tail.count(n)
            at += size
        for i, n in enumerate(needles):
            counts[i] += tail.count(n)
print("\n".join(map(str, counts)))
PY
}

# expect_none WHEN SECRET…: fails when the host's memory holds any copy of any of them.
expect_none() {
    local when=$1; shift
    local counts
    counts=$(copies "$@") || fail "scan $when"
    [ "$(echo "$counts" | sort -u)" = 0 ] || fail "copies of the canaries $when: $(echo $counts)"
}

uses mail
# The scan itself is shown to work: read and unlocked, the host holds the secrets.
counts=$(copies "$password1" "$concealed1") || fail "scan while unlocked"
for n in $counts; do
    [ "$n" -gt 0 ] || fail "no copy found while unlocked (the scan sees nothing): $(echo $counts)"
done

echo lock >&3
wait_for '"event":"locked"'
expect_none "after lock" "$password1" "$concealed1"

echo unlock >&3
wait_for '"event":"unlocked"'
uses mail
# A secret that came in a request body.
api -X POST -d "{\"title\":\"made\",\"password\":\"$created\"}" "$base/v1/items"
uses made
echo lock >&3
wait_for '"event":"locked"' 2
expect_none "after unlock, reads and lock again" "$password1" "$concealed1" "$created"

echo unlock >&3
wait_for '"event":"unlocked"' 2
bitwarden bank "$password2" "$concealed2"
echo "import \"$work/bank.json\"" >&3
wait_for '"event":"imported"'
rm "$work/bank.json"
uses bank
echo lock >&3
wait_for '"event":"locked"' 3
expect_none "after an import typed into serve and lock" "$password1" "$concealed1" "$created" "$password2" "$concealed2"

host_stop

# The hardened process, seen by another process of its own user: a host run as nobody. Its /proc
# files are root's, not nobody's, and nobody (without CAP_SYS_PTRACE, as every process of a user
# other than root) reads a dumpable process of its own but not the host's memory.
command -v setpriv > /dev/null || { echo "setpriv missing: the hardened process was not checked"; echo ok; exit 0; }
user=65534
as_user=(setpriv --reuid=$user --regid=$user --clear-groups)
own=$work/as-user
chmod 711 "$work"  # the user passes through to its own folder, and sees nothing else here
mkdir -m 700 "$own"
cp "$vault" "$own/vault.json"
cp "$work/password" "$work/secret-key" "$own/"
chown -R $user:$user "$own"
sleep 60 | "${as_user[@]}" "$host" serve --vault "$own/vault.json" --data-dir "$own/data" --port 0 \
    --password-file "$own/password" --secret-key-file "$own/secret-key" --events json > "$work/events" 2>&1 &
pid=$!
host_events=$work/events
wait_for '"event":"listening"'
limits=$(grep '^Max core file size' "/proc/$pid/limits")
[[ $limits =~ ^Max\ core\ file\ size\ +0\  ]] || fail "core file limit: $limits"
owners=$(stat -c %u:%g "/proc/$pid/mem" "/proc/$pid/environ" "/proc/$pid/maps" | sort -u)
[ "$owners" = 0:0 ] || fail "/proc/$pid files owned by $owners"
"${as_user[@]}" sh -c 'sleep 30 & head -c 1 /proc/$!/environ > /dev/null; s=$?; kill $!; exit $s' \
    || fail "the check cannot read even a dumpable process of the user"
"${as_user[@]}" /usr/bin/python3 -c '
import sys
pid = sys.argv[1]
with open(f"/proc/{pid}/mem", "rb", 0) as mem:
    mem.seek(int(open(f"/proc/{pid}/maps").readline().split("-")[0], 16))
    mem.read(1)' "$pid" 2> "$work/err" && fail "another process of the host's user read its memory"
grep -q "PermissionError" "$work/err" || fail "the read failed for another reason: $(cat "$work/err")"
kill "$pid"
wait "$pid" 2>/dev/null
pid=
echo "ok"
