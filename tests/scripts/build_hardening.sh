#!/usr/bin/env bash
# Every program the build made carries the hardening of Debian's hardening=+all: position
# independent, relocations read-only and bound at start (GNU_RELRO, BIND_NOW), the stack protector;
# the two shipped programs also call the fortified libc functions (optimised builds without
# sanitizers only, where _FORTIFY_SOURCE is on).
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${QUENVAR_BINARY_DIR:-build}
for tool in readelf nm; do
    command -v $tool > /dev/null || { echo "$tool missing; skipped"; exit 77; }
done
[ -x "$build/quenvar-host" ] && [ -x "$build/qvr" ] || { echo "programs not built; skipped"; exit 77; }

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
checked=0
while IFS= read -r program; do
    head -c 4 "$program" | grep -q ELF || continue
    checked=$((checked + 1))
    dynamic=$(readelf -d "$program")
    grep -Eq 'FLAGS_1.*PIE' <<< "$dynamic" || fail "$program is not position independent"
    grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<< "$dynamic" || fail "$program has no BIND_NOW"
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
    symbols=$(nm -D "$program")
    grep -q ' __stack_chk_fail' <<< "$symbols" || fail "$program has no stack protector"
done < <(find "$build" -maxdepth 3 -type f -perm -u+x \( -path '*/CMakeFiles/*' -prune -o -print \))
[ "$checked" -ge 2 ] || fail "only $checked programs found in $build"

if grep -q '^QUENVAR_SANITIZE:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null &&
    ! grep -q '^QUENVAR_TSAN:BOOL=ON' "$build/CMakeCache.txt" &&
    ! grep -q '^CMAKE_BUILD_TYPE:STRING=Debug' "$build/CMakeCache.txt"; then
    for program in "$build/quenvar-host" "$build/qvr"; do
        symbols=$(nm -D "$program")
        grep -Eq ' __[a-z_]+_chk(@|$)' <<< "$symbols" || fail "$program calls no fortified libc function"
    done
fi
[ "$failed" = 0 ] && echo "ok: $checked programs"
exit $failed
