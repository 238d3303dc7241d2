function __qvr_position --description 'The word being completed is word N of the command line'
    test (count (commandline -opc)) -eq $argv[1]
end
function __qvr_command --description 'The words after qvr begin with one of each list given, with no -- yet'
    set -l words (commandline -opc)
    set -e words[1]
    contains -- -- $words; and return 1
    test (count $words) -ge (count $argv); or return 1
    for i in (seq (count $argv))
        contains -- $words[$i] (string split ' ' -- $argv[$i]); or return 1
    end
end
complete -c qvr -n '__qvr_position 1' -f -a completion
complete -c qvr -n '__qvr_position 1' -f -a document
complete -c qvr -n '__qvr_position 1' -f -a generate
complete -c qvr -n '__qvr_position 1' -f -a get
complete -c qvr -n '__qvr_position 1' -f -a help
complete -c qvr -n '__qvr_position 1' -f -a inject
complete -c qvr -n '__qvr_position 1' -f -a item
complete -c qvr -n '__qvr_position 1' -f -a list
complete -c qvr -n '__qvr_position 1' -f -a mcp
complete -c qvr -n '__qvr_position 1' -f -a pair
complete -c qvr -n '__qvr_position 1' -f -a read
complete -c qvr -n '__qvr_position 1' -f -a run
complete -c qvr -n '__qvr_position 1' -f -a signin
complete -c qvr -n '__qvr_position 1' -f -a status
complete -c qvr -n '__qvr_position 1' -f -a totp
complete -c qvr -n '__qvr_position 1' -f -a unlock
complete -c qvr -n '__qvr_position 1' -f -a vault
complete -c qvr -n '__qvr_position 1' -f -a whoami
complete -c qvr -n '__qvr_position 2; and __qvr_command "completion"' -f -a zsh
complete -c qvr -n '__qvr_position 2; and __qvr_command "completion"' -f -a bash
complete -c qvr -n '__qvr_position 2; and __qvr_command "completion"' -f -a fish
complete -c qvr -n '__qvr_position 2; and __qvr_command "document doc"' -f -a get
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a list
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a get
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a create
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a edit
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a delete
complete -c qvr -n '__qvr_position 2; and __qvr_command "item items"' -f -a share
complete -c qvr -n '__qvr_position 2; and __qvr_command "vault vaults"' -f -a list
complete -c qvr -n '__qvr_position 2; and __qvr_command "vault vaults"' -f -a get
complete -c qvr -n '__qvr_command "pair"' -f
complete -c qvr -n '__qvr_command "pair"' -l name -x
complete -c qvr -n '__qvr_command "status"' -f
complete -c qvr -n '__qvr_command "signin"' -f
complete -c qvr -n '__qvr_command "unlock"' -f
complete -c qvr -n '__qvr_command "whoami"' -f
complete -c qvr -n '__qvr_command "vault vaults" "list ls"' -f
complete -c qvr -n '__qvr_command "vault vaults" "get"' -f
complete -c qvr -n '__qvr_command "item items" "list ls"' -f
complete -c qvr -n '__qvr_command "item items" "list ls"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "list ls"' -l categories -x
complete -c qvr -n '__qvr_command "item items" "list ls"' -l category -x
complete -c qvr -n '__qvr_command "item items" "list ls"' -l tags -x
complete -c qvr -n '__qvr_command "item items" "list ls"' -l tag -x
complete -c qvr -n '__qvr_command "item items" "list ls"' -l url -x
complete -c qvr -n '__qvr_command "item items" "get"' -f
complete -c qvr -n '__qvr_command "item items" "get"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "get"' -l fields -x
complete -c qvr -n '__qvr_command "item items" "get"' -l field -x
complete -c qvr -n '__qvr_command "item items" "get"' -l otp
complete -c qvr -n '__qvr_command "item items" "get"' -l reveal
complete -c qvr -n '__qvr_command "item items" "create add"' -f
complete -c qvr -n '__qvr_command "item items" "create add"' -l category -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l title -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l url -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l notes -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l tags -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "create add"' -l favorite
complete -c qvr -n '__qvr_command "item items" "create add"' -l generate-password
complete -c qvr -n '__qvr_command "item items" "create add"' -l generate
complete -c qvr -n '__qvr_command "item items" "create add"' -l reveal
complete -c qvr -n '__qvr_command "item items" "edit update"' -f
complete -c qvr -n '__qvr_command "item items" "edit update"' -l title -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l url -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l notes -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l tags -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l remove-field -x
complete -c qvr -n '__qvr_command "item items" "edit update"' -l favorite
complete -c qvr -n '__qvr_command "item items" "edit update"' -l generate-password
complete -c qvr -n '__qvr_command "item items" "edit update"' -l reveal
complete -c qvr -n '__qvr_command "item items" "delete trash rm"' -f
complete -c qvr -n '__qvr_command "item items" "delete trash rm"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "share"' -f
complete -c qvr -n '__qvr_command "item items" "share"' -l vault -x
complete -c qvr -n '__qvr_command "item items" "share"' -l out-file -r -F
complete -c qvr -n '__qvr_command "item items" "share"' -s o -r -F
complete -c qvr -n '__qvr_command "item items" "share"' -l expires-in -x
complete -c qvr -n '__qvr_command "item items" "share"' -l expires -x
complete -c qvr -n '__qvr_command "item items" "share"' -l passphrase -x
complete -c qvr -n '__qvr_command "document doc" "get"' -f
complete -c qvr -n '__qvr_command "document doc" "get"' -l vault -x
complete -c qvr -n '__qvr_command "document doc" "get"' -l out-file -r -F
complete -c qvr -n '__qvr_command "document doc" "get"' -s o -r -F
complete -c qvr -n '__qvr_command "document doc" "get"' -l field -x
complete -c qvr -n '__qvr_command "document doc" "get"' -l file -x
complete -c qvr -n '__qvr_command "read"' -f
complete -c qvr -n '__qvr_command "inject"' -f
complete -c qvr -n '__qvr_command "inject"' -s i -r -F
complete -c qvr -n '__qvr_command "inject"' -l in-file -r -F
complete -c qvr -n '__qvr_command "inject"' -s o -r -F
complete -c qvr -n '__qvr_command "inject"' -l out-file -r -F
complete -c qvr -n '__qvr_command "generate gen"' -f
complete -c qvr -n '__qvr_command "generate gen"' -l words -x
complete -c qvr -n '__qvr_command "generate gen"' -l length -x
complete -c qvr -n '__qvr_command "generate gen"' -l no-symbols
complete -c qvr -n '__qvr_command "generate gen"' -l no-digits
complete -c qvr -n '__qvr_command "mcp"' -f
complete -c qvr -n '__qvr_command "list ls"' -f
complete -c qvr -n '__qvr_command "list ls"' -l vault -x
complete -c qvr -n '__qvr_command "list ls"' -l categories -x
complete -c qvr -n '__qvr_command "list ls"' -l category -x
complete -c qvr -n '__qvr_command "list ls"' -l tags -x
complete -c qvr -n '__qvr_command "list ls"' -l tag -x
complete -c qvr -n '__qvr_command "list ls"' -l url -x
complete -c qvr -n '__qvr_command "get"' -f
complete -c qvr -n '__qvr_command "totp otp"' -f
complete -c qvr -n '__qvr_command "version --version"' -f
complete -c qvr -n '__qvr_command "run"' -l env-file -r -F
complete -c qvr -n '__qvr_command "run"' -l env -r -F
complete -c qvr -n '__qvr_command "run"' -l no-masking
complete -c qvr -l format -x -a 'json table'
complete -c qvr -l vault -x
