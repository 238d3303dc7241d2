#!/usr/bin/env bash
# KeePass 2 XML import, ours beside KeePassXC's, on the same file in the same run: a seed of N
# realistic entries is turned into a KDBX database and exported again as XML with keepassxc-cli
# (so the measured file is a real KeePassXC export), then
#   - keepassxc-cli import of that export into a new database (its key derivation set to its
#     smallest target time, so the figure is mostly reading and writing), and
#   - KeePassXmlBench (Importer::load of the same export, repeated),
# each under /usr/bin/time for wall time and peak resident memory.
#   bench/keepass_xml_import.sh [entries]     (default 10000; needs keepassxc-cli and python3)
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-10000}
build=${QUENVAR_BUILD_DIR:-build/release}
command -v keepassxc-cli >/dev/null || { echo "keepassxc-cli is not installed (apt-get install keepassxc)"; exit 1; }
if [ ! -x "$build/bench/KeePassXmlBench" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 4 --target KeePassXmlBench >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
password='bench-pass'

python3 - "$entries" > "$work/seed.xml" <<'EOF'
import base64, random, sys, uuid
from xml.sax.saxutils import escape
rng = random.Random(20260305)
n = int(sys.argv[1])
def uid(): return base64.b64encode(uuid.UUID(int=rng.getrandbits(128)).bytes).decode()
def tok(k, alphabet="abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&*+-=?@^_"):
    return "".join(rng.choice(alphabet) for _ in range(k))
times = ("<Times><CreationTime>2024-03-01T10:00:00Z</CreationTime><LastModificationTime>2024-03-02T11:30:00Z"
         "</LastModificationTime><LastAccessTime>2024-03-02T11:30:00Z</LastAccessTime><ExpiryTime>2030-01-01T00:00:00Z"
         "</ExpiryTime><Expires>False</Expires><UsageCount>0</UsageCount><LocationChanged>2024-03-01T10:00:00Z"
         "</LocationChanged></Times>")
def s(key, value, protect=False):
    attr = ' ProtectInMemory="True"' if protect else ""
    return f"<String><Key>{key}</Key><Value{attr}>{escape(value)}</Value></String>"
def entry(i):
    title = f"Site {i}"
    body = (s("Title", title) + s("UserName", f"user{i}@example.com") + s("Password", tok(20), True) +
            s("URL", f"https://site{i}.example.com/login") + s("Notes", tok(40) + "\n" + tok(60)))
    if i % 4 == 0:
        body += s("otp", "otpauth://totp/Site%20" + str(i) + "?secret=" + tok(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567") +
                  "&period=30&digits=6", True)
    if i % 5 == 0:
        body += s("Recovery codes", tok(12) + "\n" + tok(12), True) + s("Environment", "production")
    tags = "work,dev" if i % 3 == 0 else ""
    return f"<Entry><UUID>{uid()}</UUID><IconID>0</IconID><Tags>{tags}</Tags>{times}{body}</Entry>"
out = ['<?xml version="1.0" encoding="utf-8" standalone="yes"?>',
       "<KeePassFile><Meta><Generator>bench seed</Generator><DatabaseName>Bench</DatabaseName>"
       "<RecycleBinEnabled>True</RecycleBinEnabled></Meta><Root>",
       f"<Group><UUID>{uid()}</UUID><Name>Root</Name>{times}"]
groups = 20
for g in range(groups):
    out.append(f"<Group><UUID>{uid()}</UUID><Name>Group {g}</Name>{times}")
    out.extend(entry(i) for i in range(g, n, groups))
    out.append("</Group>")
out.append("</Group></Root></KeePassFile>")
print("".join(out))
EOF

printf '%s\n%s\n' "$password" "$password" | keepassxc-cli import -q -p -t 100 "$work/seed.xml" "$work/seed.kdbx" >/dev/null 2>&1
printf '%s\n' "$password" | keepassxc-cli export -q -f xml "$work/seed.kdbx" > "$work/export.xml"
echo "== file: $(grep -c '<Entry>' "$work/export.xml") <Entry> elements (history included), $(($(stat -c %s "$work/export.xml") / 1024)) KiB"

measure() {  # label command...: wall seconds and peak RSS of one process
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1 </dev/null || { cat "$work/out"; exit 1; }
    read -r wall rss < "$work/time"
    printf '%-44s wall %6.2f s   peak RSS %7.1f MiB\n' "$label" "$wall" "$(echo "$rss / 1024" | bc -l)"
}

for run in 1 2 3; do
    rm -f "$work/new.kdbx"
    printf '%s\n%s\n' "$password" "$password" >"$work/pw"
    /usr/bin/time -f "%e %M" -o "$work/time" keepassxc-cli import -q -p -t 100 "$work/export.xml" "$work/new.kdbx" \
        <"$work/pw" >/dev/null 2>&1
    read -r wall rss < "$work/time"
    printf '%-44s wall %6.2f s   peak RSS %7.1f MiB\n' "keepassxc-cli import (run $run)" "$wall" "$(echo "$rss / 1024" | bc -l)"
done

# One import per process, so wall time and peak memory are those of a single import.
for run in 1 2 3; do
    QUENVAR_KEEPASS_XML="$work/export.xml" measure "Importer::load, one import (run $run)" \
        "$build/bench/KeePassXmlBench" --benchmark_min_time=0 --benchmark_repetitions=1
done
measure "KeePassXmlBench, no import (baseline)" "$build/bench/KeePassXmlBench" --benchmark_filter=none
echo "== Importer::load, repeated:"
QUENVAR_KEEPASS_XML="$work/export.xml" "$build/bench/KeePassXmlBench" 2>/dev/null | grep BM_
