#compdef qvr
_qvr() {
  local -a cmds options valued files
  cmds=('completion' 'document' 'generate' 'get' 'help' 'inject' 'item' 'list' 'mcp' 'pair' 'read' 'run' 'signin' 'status' 'totp' 'unlock' 'vault' 'whoami')
  if (( CURRENT == 2 )); then _describe 'command' cmds; return; fi
  local dashes=${words[(i)--]}
  if (( dashes < CURRENT )); then
    if (( dashes == CURRENT - 1 )); then _command_names -e; else _files; fi
    return
  fi
  if (( CURRENT == 3 )); then
    case $words[2] in
      completion) _values 'shell' zsh bash fish; return ;;
      document|doc) _values 'document command' get; return ;;
      item|items) _values 'item command' list get create edit delete share; return ;;
      vault|vaults) _values 'vault command' list get; return ;;
    esac
  fi
  case $words[2] in
    pair) options=(--name); valued=(--name); files=() ;;
    item|items)
      case $words[3] in
        list|ls) options=(--vault --categories --category --tags --tag --url); valued=(--vault --categories --category --tags --tag --url); files=() ;;
        get) options=(--vault --fields --field --otp --reveal); valued=(--vault --fields --field); files=() ;;
        create|add) options=(--category --title --url --notes --tags --vault --favorite --generate-password --generate --reveal); valued=(--category --title --url --notes --tags --vault); files=() ;;
        edit|update) options=(--title --url --notes --tags --vault --remove-field --favorite --generate-password --reveal); valued=(--title --url --notes --tags --vault --remove-field); files=() ;;
        delete|trash|rm) options=(--vault); valued=(--vault); files=() ;;
        share) options=(--vault --out-file -o --expires-in --expires --passphrase); valued=(--vault --expires-in --expires --passphrase); files=(--out-file -o) ;;
      esac ;;
    document|doc)
      case $words[3] in
        get) options=(--vault --out-file -o --field --file); valued=(--vault --field --file); files=(--out-file -o) ;;
      esac ;;
    inject) options=(-i --in-file -o --out-file); valued=(); files=(-i --in-file -o --out-file) ;;
    run) options=(--env-file --env --no-masking); valued=(); files=(--env-file --env) ;;
    generate|gen) options=(--words --length --no-symbols --no-digits); valued=(--words --length); files=() ;;
    list|ls) options=(--vault --categories --category --tags --tag --url); valued=(--vault --categories --category --tags --tag --url); files=() ;;
  esac
  if (( ${files[(Ie)$words[CURRENT-1]]} )); then _files; return; fi
  if (( ${valued[(Ie)$words[CURRENT-1]]} )); then return; fi
  (( $#options )) && compadd -a options
}
_qvr "$@"
