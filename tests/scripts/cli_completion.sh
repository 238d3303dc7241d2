#!/usr/bin/env bash
# qvr's completion scripts, installed by `cmake --install` under a fresh prefix and found there by
# real bash (through bash-completion's loader), zsh (compinit over the prefix's site-functions) and
# fish (its vendor completions under XDG_DATA_DIRS): each completes command words, sub-words only
# right after their command, a command's options, and file names where a file is expected.
set -euo pipefail

build=${QUENVAR_BINARY_DIR:-build}
if [ ! -x "$build/qvr" ] || [ ! -f "$build/completion/_qvr" ]; then echo "qvr not built; skipped"; exit 77; fi
for shell in bash zsh fish; do
    if ! command -v "$shell" >/dev/null; then echo "$shell missing; skipped"; exit 77; fi
done
loader=/usr/share/bash-completion/bash_completion
if [ ! -f "$loader" ]; then echo "bash-completion missing; skipped"; exit 77; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
share=$work/prefix/share
[ -x "$work/prefix/bin/qvr" ] || fail "qvr not installed in bin/"
[ -x "$work/prefix/bin/quenvar-host" ] || fail "quenvar-host not installed in bin/"
for shell in bash zsh fish; do
    "$build/qvr" completion "$shell" > "$work/$shell.printed"
done
cmp -s "$work/bash.printed" "$share/bash-completion/completions/qvr" || fail "installed bash script differs"
cmp -s "$work/zsh.printed" "$share/zsh/site-functions/_qvr" || fail "installed zsh script differs"
cmp -s "$work/fish.printed" "$share/fish/vendor_completions.d/qvr.fish" || fail "installed fish script differs"

# Shells read no configuration of the machine's user.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
export PATH=$work/prefix/bin:$PATH XDG_DATA_DIRS=$share:/usr/share

want_first=$'inject\nitem'
want_item=$'create\ndelete\nedit\nget\nlist\nshare'
check() {  # check SHELL WHAT GOT WANT
    [ "$3" = "$4" ] || fail "$1 completing $2: got [$3], want [$4]"
}
# Files the file arguments should offer, in the directory the shells complete in.
files=$work/files
mkdir -p "$files"
touch "$files/tmpl.txt" "$files/tmpl2.txt" "$files/other"
want_files=$'tmpl.txt\ntmpl2.txt'
# Every shell: COMPLETE is a function printing the candidates for a command line, one a line.
check_all() {  # check_all SHELL COMPLETE
    local shell=$1 complete=$2 line
    check "$shell" "qvr i" "$($complete "qvr i")" "$want_first"
    check "$shell" "qvr item " "$($complete "qvr item ")" "$want_item"
    check "$shell" "qvr items g" "$($complete "qvr items g")" "get"
    check "$shell" "qvr vault " "$($complete "qvr vault ")" $'get\nlist'
    check "$shell" "qvr completion " "$($complete "qvr completion ")" $'bash\nfish\nzsh'
    # Sub-words only right after their command.
    for line in "qvr item get " "qvr item get Mail " "qvr vault get " "qvr item edit Mail l"; do
        case $($complete "$line") in *create*|*list*|*share*) fail "$shell completing $line offers sub-words again" ;; esac
    done
    check "$shell" "qvr item get --r" "$($complete "qvr item get --r")" "--reveal"
    check "$shell" "qvr item create --gen" "$($complete "qvr item create --gen")" $'--generate\n--generate-password'
    check "$shell" "qvr gen --no-s" "$($complete "qvr gen --no-s")" "--no-symbols"
    for line in "qvr inject -i tm" "qvr inject -o tm" "qvr run --env-file tm" "qvr item share Mail --out-file tm" \
                "qvr document get Scan -o tm" "qvr run -- cat tm"; do
        check "$shell" "$line" "$($complete "$line")" "$want_files"
    done
}

# bash: the loader finds the script by the command's name.
bash_complete() {
    bash --norc --noprofile -c '
        source "$1"
        _completion_loader qvr
        complete -p qvr >/dev/null || exit 1
        cd "$3"
        read -r -a COMP_WORDS <<< "$2"
        [ "${2: -1}" = " " ] && COMP_WORDS+=("")
        COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
        _qvr
        printf "%s\n" "${COMPREPLY[@]}"' bash "$loader" "$1" "$files" | sed "/^$/d" | sort -u
}
check_all bash bash_complete

# zsh: an interactive shell in a pseudo-terminal; compadd is wrapped to record what it offers.
zsh_complete() {
    local out=$work/zsh.out
    rm -f "$out"
    zsh -f -c '
        zmodload zsh/zpty
        zpty z zsh -f -i
        zpty -w z "cd $5; PS1=\"\"; fpath=($4 \$fpath); autoload -U compinit; compinit -u -d $3/zcompdump"
        zpty -w z "compadd() { local -a hits; builtin compadd -A hits \"\$@\"; print -rl -- \$hits >> $2; builtin compadd \"\$@\"; }"
        zpty -w z "bindkey \"^I\" complete-word"
        zpty -w z "$1"$'"'"'\t'"'"'
        for i in {1..200}; do [[ -s $2 ]] && break; sleep 0.05; done
        sleep 0.2
        zpty -d z' zsh "$1" "$out" "$work" "$share/zsh/site-functions" "$files"
    [ -f "$out" ] && sed "/^$/d" "$out" | sort -u
    return 0
}
check_all zsh zsh_complete

# fish: vendor completions under XDG_DATA_DIRS.
fish_complete() { (cd "$files" && fish -c "complete -C '$1'" | cut -f1 | sort -u); }
check_all fish fish_complete

echo "completion in bash, zsh and fish: ok"
