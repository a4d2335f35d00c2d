# bash completion for resolutionctl
_resolutionctl() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local globals="--root --json --quiet --log-level --no-header --help --help-global"
  local subcommands="list max min default aspect string analytics motion has status monitor
                     provision check diff catalogue exec"

  case $prev in
    --root)
      COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --log-level)
      COMPREPLY=($(compgen -W "crit err warning notice info debug" -- "$cur")); return ;;
    --ignore|-i)
      COMPREPLY=($(compgen -W "$(resolutionctl check --list-codes 2>/dev/null)" -- "$cur"))
      return ;;
    --channel|-c|--set|-s|--set-name|--pixels|-p|--options|-o|--interval)
      return ;;
  esac

  # The subcommand: the first word that is neither an option nor an option's value.
  local i subcommand=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --root|--log-level) ((i++)) ;;
      -*) ;;
      *) subcommand=${words[i]}; break ;;
    esac
  done

  if [ -z "$subcommand" ]; then
    COMPREPLY=($(compgen -W "$subcommands --version $globals" -- "$cur"))
    return
  fi
  local options
  case $subcommand in
    list) options="--channel --set" ;;
    max) options="--channel --set --set-name --visible" ;;
    min) options="--channel --visible" ;;
    default) options="--channel --set" ;;
    aspect) options="--channel" ;;
    string) options="--channel --options --visible --multiple-of-16 --codec-limit" ;;
    analytics) options="--channel --pixels" ;;
    has) options="--channel --all-codecs" ;;
    monitor) options="--interval" ;;
    provision)
      options="--raw"
      [ "$i" -eq $((cword - 1)) ] && options="sets max allowed $options" ;;
    check) options="--strict --ignore --list-codes" ;;
    diff) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    exec) COMPREPLY=($(compgen -c -- "$cur")); return ;;
  esac
  COMPREPLY=($(compgen -W "$options $globals" -- "$cur"))
}
complete -F _resolutionctl resolutionctl
