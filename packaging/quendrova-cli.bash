# bash completion for quendrova-cli. The verbs, their options and the
# parameter names come from the program itself (its hidden verb __complete),
# so that the completion never falls behind the program it completes for.

_quendrova_cli() {
  local cur prev words cword split
  _init_completion -s || return

  local program=${words[0]} verb="" i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} != -* ]]; then
      verb=${words[i]}
      break
    fi
  done

  if [[ -z $verb ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$("$program" __complete options 2>/dev/null | sed 's/ [^ ]*$//')" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$("$program" __complete verbs 2>/dev/null)" -- "$cur"))
    fi
    return
  fi

  # Lines of "NAMES... flag|value|choice:A,B,...", one per option of the verb.
  local options argument=""
  options=$("$program" __complete options "$verb" 2>/dev/null) || return
  [[ $prev == -* ]] && argument=$(grep -E -- "(^| )$prev( |\$)" <<<"$options" | sed 's/.* //')

  if [[ $argument == choice:* ]]; then
    local words=${argument#choice:}
    COMPREPLY=($(compgen -W "${words//,/ }" -- "$cur"))
    return
  fi
  if [[ $argument == value ]]; then
    case $prev in
      --value | --lock | --unlock | --columns)
        local parameters
        parameters=$("$program" __complete parameters 2>/dev/null)
        case $prev in
          --value)
            COMPREPLY=($(compgen -W "$parameters" -S = -- "$cur"))
            compopt -o nospace
            ;;
          --columns)
            # A comma-separated list: complete its last name.
            local done_part=""
            [[ $cur == *,* ]] && done_part=${cur%,*},
            COMPREPLY=($(compgen -W "$parameters" -P "$done_part" -- "${cur##*,}"))
            compopt -o nospace
            ;;
          *) COMPREPLY=($(compgen -W "$parameters" -- "$cur")) ;;
        esac
        ;;
      --csv) _filedir csv ;;
      *) _filedir ;;
    esac
    return
  fi
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(sed 's/ [^ ]*$//' <<<"$options")" -- "$cur"))
    return
  fi
  case $verb in
    import) _filedir csv ;;
    find) _filedir -d ;;
    *) _filedir mtl ;;
  esac
} && complete -F _quendrova_cli quendrova-cli
