# Sourced by the script tests that drive quenvar-host: skips for what is not there, a scratch folder
# removed on exit, a vault made in it, and `serve` started on a free loopback port with JSON events,
# its console on file descriptor 3. Not a test itself (only tests/scripts/*.sh are run).
#
# Sets: build, host (the programs' folder and the host), work (the scratch folder), pid (the serving
# host, empty when none), host_events (the file wait_for reads). host_serve also sets port, code,
# base and host_input (the console's FIFO).

build=${QUENVAR_BINARY_DIR:-build}
host=$build/quenvar-host
pid=
work=
host_events=

# skip_unless_built PROGRAM…: exit 77 unless each program is built.
skip_unless_built() {
    local p
    for p in "$@"; do
        if [ ! -x "$build/$p" ]; then echo "$p not built; skipped"; exit 77; fi
    done
}

# skip_unless_commands COMMAND…: exit 77 unless each command is on PATH.
skip_unless_commands() {
    local c
    for c in "$@"; do
        if ! command -v "$c" >/dev/null; then echo "$c missing; skipped"; exit 77; fi
    done
}

host_cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    [ -n "$work" ] && rm -rf "$work"
}

# host_scratch: the scratch folder $work (removed on exit, the host stopped) and in it the master
# password file $work/password (0600).
host_scratch() {
    work=$(mktemp -d)
    host_events=$work/events
    trap host_cleanup EXIT
    printf 'correct horse battery\n' > "$work/password"
    chmod 600 "$work/password"
}

# fail MESSAGE: the failure, with what the host and the commands printed ($host_events, and the
# files events, errors, out and err of $work that there are).
fail() {
    echo "FAIL: $*" >&2
    local f shown=
    for f in "$host_events" "$work/events" "$work/errors" "$work/out" "$work/err"; do
        if [ -n "$work" ] && [ -f "$f" ] && [[ "$shown" != *"|$f|"* ]]; then
            shown+="|$f|"
            echo "--- ${f##*/}:" >&2
            cat "$f" >&2
        fi
    done
    exit 1
}

# host_init VAULT [INIT FLAG…]: a new vault with the password file and $work/secret-key, at few
# rounds; the caller redirects what init prints.
host_init() {
    local vault=$1
    shift
    "$host" init --vault "$vault" --password-file "$work/password" --secret-key-file "$work/secret-key" \
        --iterations 2000 "$@"
}

# wait_for PATTERN [COUNT]: until COUNT lines of $host_events match (15 s at most).
wait_for() {
    local n
    for _ in $(seq 1 300); do
        n=$(grep -c -- "$1" "$host_events" 2>/dev/null || true)
        if [ "${n:-0}" -ge "${2:-1}" ]; then return 0; fi
        sleep 0.05
    done
    fail "no event matching $1"
}

# field JSON PATH: a value inside a JSON text by a dotted path ("fields.0.label"), printed as text
# when it is a string, else as JSON (jq is not assumed).
field() {
    python3 -c '
import json, sys
v = json.loads(sys.argv[1])
for part in sys.argv[2].split("."):
    v = v[int(part)] if isinstance(v, list) else v[part]
print(v if isinstance(v, str) else json.dumps(v))' "$1" "$2"
}

host_serves=0
# host_serve VAULT DATA_DIR [SERVE FLAG…]: starts `serve` on a free port with JSON events into
# $work/events and messages into $work/errors, the password file and $work/secret-key; waits until
# it listens and shows its pairing code. The host's console stays open on descriptor 3 until
# host_stop (or the exit) closes it.
host_serve() {
    local vault=$1 data=$2
    shift 2
    host_serves=$((host_serves + 1))
    host_input=$work/console-$host_serves
    host_events=$work/events
    mkfifo "$host_input"
    "$host" serve --vault "$vault" --data-dir "$data" --port 0 --password-file "$work/password" \
        --secret-key-file "$work/secret-key" --events json "$@" < "$host_input" > "$work/events" 2> "$work/errors" &
    pid=$!
    exec 3> "$host_input"
    wait_for '"event":"listening"'
    wait_for '"event":"pairingCode"'
    port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$work/events" | head -1)
    code=$(sed -n 's/.*"event":"pairingCode".*"code":"\([^"]*\)".*/\1/p' "$work/events" | tail -1)
    [ -n "$port" ] && [ -n "$code" ] || fail "no port or pairing code"
    base=http://127.0.0.1:$port
}

# host_stop: "quit" on the console; fails unless the host then exits with status 0.
host_stop() {
    echo quit >&3
    local rc=0
    wait "$pid" || rc=$?
    pid=
    exec 3>&-
    [ "$rc" -eq 0 ] || fail "host exit status $rc"
}
