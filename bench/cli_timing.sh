#!/usr/bin/env bash
# Whole-process timing of qvr against quenvar-host serving a vault of N logins (default 10,000,
# imported from a generated CSV): `qvr item get <title>` beside `qvr --version` and beside curl
# sending the same request with the same token, each the median of many runs (hyperfine). Then
# `qvr run` with masking over a child that writes M megabytes (default 100): time beside the child
# alone and beside `qvr run --no-masking`, and the peak resident memory of each (GNU time).
#   bench/cli_timing.sh [items] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-10000}
megabytes=${2:-100}
build=${QUENVAR_BUILD_DIR:-build/release}
for tool in hyperfine curl python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
if [ ! -x "$build/quenvar-host" ] || [ ! -x "$build/qvr" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target quenvar-host qvr >/dev/null
fi
host=$(cd "$build" && pwd)/quenvar-host
qvr=$(cd "$build" && pwd)/qvr

work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; exec 3>&- 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

(umask 077; head -c 18 /dev/urandom | base64 > "$work/password")
"$host" init --vault "$work/vault.json" --name Bench --password-file "$work/password" \
    --secret-key-file "$work/secret-key" --iterations 2000 >/dev/null 2>&1
python3 - "$items" > "$work/logins.csv" <<'EOF'
import csv, random, sys
random.seed(7)
w = csv.writer(sys.stdout)
w.writerow(["title", "url", "username", "password", "notes"])
for i in range(int(sys.argv[1])):
    w.writerow([f"Site {i:05d} account", f"https://site{i}.example.com/login", f"user{i}@example.com",
                "".join(random.choice("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%") for _ in range(20)),
                "imported for the benchmark"])
EOF
"$host" import "$work/logins.csv" --source genericCSV --vault "$work/vault.json" --password-file "$work/password" \
    --secret-key-file "$work/secret-key" >/dev/null
mkfifo "$work/in"
"$host" serve --vault "$work/vault.json" --data-dir "$work/data" --port 0 --approve never \
    --password-file "$work/password" --secret-key-file "$work/secret-key" --events json \
    < "$work/in" > "$work/events" 2>/dev/null &
pid=$!
exec 3> "$work/in"
for _ in $(seq 1 400); do grep -q '"event":"pairingCode"' "$work/events" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$work/events" | head -1)
code=$(sed -n 's/.*"event":"pairingCode".*"code":"\([^"]*\)".*/\1/p' "$work/events" | tail -1)
export HOME=$work/home QVR_URL=http://127.0.0.1:$port
mkdir -p "$HOME"
"$qvr" pair "$code" --name bench >/dev/null
token=$(cat "$HOME/.local/share/Quenvar/cli-token")
title="Site 04321 account"
[ "$items" -gt 4321 ] || title="Site 00000 account"
encoded=${title// /%20}
echo "== $("$qvr" vault list | tail -1)"
"$qvr" item get "$title" >/dev/null 2>&1 || { echo "the item is not there"; exit 1; }

echo "== whole-process time, $items items (median of the runs)"
hyperfine -N --warmup 20 --runs 300 --export-json "$work/get.json" \
    -n "qvr --version" "$qvr --version" \
    -n "qvr item get <title>" "$qvr item get '$title'" \
    -n "curl (same request)" "curl -s -o /dev/null -H 'Content-Type: application/json' -H 'Authorization: Bearer $token' $QVR_URL/v1/items/$encoded" \
    -n "qvr status (a route with no vault work)" "$qvr status" \
    -n "curl status" "curl -s -o /dev/null -H 'Content-Type: application/json' $QVR_URL/v1/status" \
    -n "qvr completion bash (no request)" "$qvr completion bash"
python3 - "$work/get.json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f'   {r["command"]:40} median {r["median"]*1000:6.2f} ms   mean {r["mean"]*1000:6.2f} ms   min {r["min"]*1000:6.2f} ms')
EOF

echo "== qvr run over a child writing $megabytes MB"
"$qvr" item get "$title" --fields password > /dev/null
printf 'TOKEN=qvr://%s/password\n' "$title" > "$work/.env"
# The child: the resolved secret once per 64 KiB, megabytes of text around it.
cat > "$work/child.py" <<'EOF'
import os, sys
secret = os.environ.get("TOKEN", "x").encode()
block = b"a" * 65000 + secret + b"\n"
for _ in range(int(sys.argv[1]) * 1048576 // len(block)):
    sys.stdout.buffer.write(block)
EOF
child="python3 $work/child.py $megabytes"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/run.json" \
    -n "child alone" "sh -c 'TOKEN=x $child > /dev/null'" \
    -n "qvr run (masking)" "sh -c '$qvr run --env-file $work/.env -- $child > /dev/null'" \
    -n "qvr run --no-masking" "sh -c '$qvr run --no-masking --env-file $work/.env -- $child > /dev/null'"
python3 - "$work/run.json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f'   {r["command"]:24} median {r["median"]*1000:8.1f} ms')
EOF
/usr/bin/time -f '%M' -o "$work/rss" sh -c "$qvr run --env-file $work/.env -- $child > $work/masked.out"
echo "   qvr run (masking): peak resident memory $(( $(tail -1 "$work/rss") / 1024 )) MB (qvr and its children); output $(( $(stat -c %s "$work/masked.out") / 1048576 )) MB, $(grep -c 'concealed by qvr' "$work/masked.out") secrets masked"
/usr/bin/time -f '%M' -o "$work/rss" sh -c "$qvr run --no-masking --env-file $work/.env -- $child > /dev/null"
echo "   qvr run --no-masking: peak resident memory $(( $(tail -1 "$work/rss") / 1024 )) MB (qvr and its children)"
/usr/bin/time -f '%M' -o "$work/rss" sh -c "TOKEN=x $child > /dev/null"
echo "   child alone: peak resident memory $(( $(tail -1 "$work/rss") / 1024 )) MB"
echo quit >&3
wait "$pid" || true
pid=
