# SPDX-License-Identifier: MIT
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
                     provision check diff report catalogue exec help"
  local levels="emerg alert crit err warning notice info debug"

  # The words as offered: COMPREPLY from a word list, one word per line.
  _resolutionctl_offer() { mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur"); }

  # The --root given so far, for the completion's own calls of the tool.
  local i root=()
  for ((i = 1; i < cword; i++)); do
    [ "${words[i]}" = --root ] && root=(--root "${words[i+1]}")
    case ${words[i]} in --root=*) root=("${words[i]}") ;; esac
  done

  # --opt=value: complete the value as for "--opt value".
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
  case $prev in
    --root)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    --log-level)
      _resolutionctl_offer "$levels"; return ;;
    --output|-o)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --ignore|-i)
      _resolutionctl_offer "$(resolutionctl check --list-codes 2>/dev/null)"; return ;;
    --set-name)
      # The Names of the configured sets, as the tool finds them below the root.
      _resolutionctl_offer "$(resolutionctl "${root[@]}" -q --no-header status 2>/dev/null |
                              sed -n 's/^  [0-9]  \(.*\): \(not \)\{0,1\}loaded.*/\1/p')"
      return ;;
    --channel|-c|--set|-s|--pixels|-p|--options|-o|--interval|--video|--pixel-format)
      return ;;
  esac

  # The subcommand: the first word that is neither an option nor an option's value.
  local subcommand=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --root|--log-level) ((i++)) ;;
      -*) ;;
      *) subcommand=${words[i]}; break ;;
    esac
  done

  if [ -z "$subcommand" ]; then
    _resolutionctl_offer "$subcommands --version $globals"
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
      if [ "$i" -eq $((cword - 1)) ]; then
        options="sets max allowed $options"
      elif [ "${words[i+1]}" = sets ] && [ "$i" -eq $((cword - 2)) ]; then
        # A set Name per image source: the Names offered for the current item.
        local names
        names=$(resolutionctl "${root[@]}" -q --no-header status 2>/dev/null |
                sed -n 's/^  [0-9]  \(.*\): \(not \)\{0,1\}loaded.*/\1/p')
        local done_items=${cur%"${cur##*,}"}
        cur=${cur##*,}
        mapfile -t COMPREPLY < <(compgen -W "$names" -P "$done_items" -- "$cur")
        return
      fi ;;
    check) options="--strict --ignore --list-codes --video --pixel-format" ;;
    report) options="--output --video --pixel-format" ;;
    diff) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    help) [ "$i" -eq $((cword - 1)) ] && _resolutionctl_offer "$subcommands"; return ;;
    exec)
      # exec --root DIR -- PROGRAM [ARGUMENT...]: programs only after "--".
      local j
      for ((j = i + 1; j < cword; j++)); do
        if [ "${words[j]}" = -- ]; then
          [ "$j" -eq $((cword - 1)) ] && mapfile -t COMPREPLY < <(compgen -c -- "$cur")
          return
        fi
      done
      options="--" ;;
  esac
  # Options already given are not offered again.
  local word offered=
  for word in $options $globals; do
    local k given=
    for ((k = i + 1; k < cword; k++)); do
      [ "${words[k]%%=*}" = "$word" ] && given=1
    done
    [ -n "$given" ] || offered="$offered $word"
  done
  _resolutionctl_offer "$offered"
}
complete -F _resolutionctl resolutionctl
