complete -c qvr -f
complete -c qvr -n '__fish_use_subcommand' -a completion
complete -c qvr -n '__fish_seen_subcommand_from completion' -a zsh
complete -c qvr -n '__fish_seen_subcommand_from completion' -a bash
complete -c qvr -n '__fish_seen_subcommand_from completion' -a fish
complete -c qvr -n '__fish_use_subcommand' -a document
complete -c qvr -n '__fish_seen_subcommand_from document' -a get
complete -c qvr -n '__fish_use_subcommand' -a generate
complete -c qvr -n '__fish_use_subcommand' -a get
complete -c qvr -n '__fish_use_subcommand' -a help
complete -c qvr -n '__fish_use_subcommand' -a inject
complete -c qvr -n '__fish_use_subcommand' -a item
complete -c qvr -n '__fish_seen_subcommand_from item' -a list
complete -c qvr -n '__fish_seen_subcommand_from item' -a get
complete -c qvr -n '__fish_seen_subcommand_from item' -a create
complete -c qvr -n '__fish_seen_subcommand_from item' -a edit
complete -c qvr -n '__fish_seen_subcommand_from item' -a delete
complete -c qvr -n '__fish_seen_subcommand_from item' -a share
complete -c qvr -n '__fish_use_subcommand' -a list
complete -c qvr -n '__fish_use_subcommand' -a mcp
complete -c qvr -n '__fish_use_subcommand' -a pair
complete -c qvr -n '__fish_use_subcommand' -a read
complete -c qvr -n '__fish_use_subcommand' -a run
complete -c qvr -n '__fish_use_subcommand' -a signin
complete -c qvr -n '__fish_use_subcommand' -a status
complete -c qvr -n '__fish_use_subcommand' -a totp
complete -c qvr -n '__fish_use_subcommand' -a unlock
complete -c qvr -n '__fish_use_subcommand' -a vault
complete -c qvr -n '__fish_seen_subcommand_from vault' -a list
complete -c qvr -n '__fish_seen_subcommand_from vault' -a get
complete -c qvr -n '__fish_use_subcommand' -a whoami
complete -c qvr -l format -r -a 'json table'
complete -c qvr -l vault -r
