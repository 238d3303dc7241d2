_qvr() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[1]}
  if [ $COMP_CWORD -eq 1 ]; then COMPREPLY=( $(compgen -W "completion document generate get help inject item list mcp pair read run signin status totp unlock vault whoami" -- "$cur") ); return; fi
  case $prev in
    item) COMPREPLY=( $(compgen -W "list get create edit delete share" -- "$cur") ) ;;
    vault) COMPREPLY=( $(compgen -W "list get" -- "$cur") ) ;;
    document) COMPREPLY=( $(compgen -W "get" -- "$cur") ) ;;
    completion) COMPREPLY=( $(compgen -W "zsh bash fish" -- "$cur") ) ;;
  esac
}
complete -F _qvr qvr
