_qvr() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
  if [ $COMP_CWORD -eq 1 ]; then COMPREPLY=( $(compgen -W "completion document generate get help inject item list mcp pair read run signin status totp unlock vault whoami" -- "$cur") ); return; fi
  for (( i = 2; i < COMP_CWORD; i++ )); do
    if [ "${COMP_WORDS[i]}" = "--" ]; then
      if [ $i -eq $(( COMP_CWORD - 1 )) ]; then COMPREPLY=( $(compgen -c -- "$cur") ); return; fi
      compopt -o filenames 2>/dev/null; COMPREPLY=( $(compgen -f -- "$cur") ); return
    fi
  done
  if [ $COMP_CWORD -eq 2 ]; then
    case ${COMP_WORDS[1]} in
      completion) COMPREPLY=( $(compgen -W "zsh bash fish" -- "$cur") ); return ;;
      document|doc) COMPREPLY=( $(compgen -W "get" -- "$cur") ); return ;;
      item|items) COMPREPLY=( $(compgen -W "list get create edit delete share" -- "$cur") ); return ;;
      vault|vaults) COMPREPLY=( $(compgen -W "list get" -- "$cur") ); return ;;
    esac
  fi
  local options= valued= files=
  case ${COMP_WORDS[1]} in
    pair) options="--name"; valued="--name"; files="" ;;
    item|items)
      case ${COMP_WORDS[2]} in
        list|ls) options="--vault --categories --category --tags --tag --url"; valued="--vault --categories --category --tags --tag --url"; files="" ;;
        get) options="--vault --fields --field --otp --reveal"; valued="--vault --fields --field"; files="" ;;
        create|add) options="--category --title --url --notes --tags --vault --favorite --generate-password --generate --reveal"; valued="--category --title --url --notes --tags --vault"; files="" ;;
        edit|update) options="--title --url --notes --tags --vault --remove-field --favorite --generate-password --reveal"; valued="--title --url --notes --tags --vault --remove-field"; files="" ;;
        delete|trash|rm) options="--vault"; valued="--vault"; files="" ;;
        share) options="--vault --out-file -o --expires-in --expires --passphrase"; valued="--vault --expires-in --expires --passphrase"; files="--out-file -o" ;;
      esac ;;
    document|doc)
      case ${COMP_WORDS[2]} in
        get) options="--vault --out-file -o --field --file"; valued="--vault --field --file"; files="--out-file -o" ;;
      esac ;;
    inject) options="-i --in-file -o --out-file"; valued=""; files="-i --in-file -o --out-file" ;;
    run) options="--env-file --env --no-masking"; valued=""; files="--env-file --env" ;;
    generate|gen) options="--words --length --no-symbols --no-digits"; valued="--words --length"; files="" ;;
    list|ls) options="--vault --categories --category --tags --tag --url"; valued="--vault --categories --category --tags --tag --url"; files="" ;;
  esac
  case " $files " in *" $prev "*) compopt -o filenames 2>/dev/null; COMPREPLY=( $(compgen -f -- "$cur") ); return ;; esac
  case " $valued " in *" $prev "*) return ;; esac
  COMPREPLY=( $(compgen -W "$options" -- "$cur") )
}
complete -F _qvr qvr
