#compdef qvr
_qvr() {
  local -a cmds
  cmds=('completion' 'document' 'generate' 'get' 'help' 'inject' 'item' 'list' 'mcp' 'pair' 'read' 'run' 'signin' 'status' 'totp' 'unlock' 'vault' 'whoami')
  if (( CURRENT == 2 )); then _describe 'command' cmds; return; fi
  case $words[2] in
    item) _values 'item command' list get create edit delete share ;;
    vault) _values 'vault command' list get ;;
    document) _values 'document command' get ;;
    completion) _values 'shell' zsh bash fish ;;
    *) _files ;;
  esac
}
_qvr "$@"
