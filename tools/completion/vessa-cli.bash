# bash completion for vessa-cli and vessa. Commands and options are read from the
# programs' own --help, so they never drift from what the programs take. Needs no
# bash-completion package.

_vessa_files() {
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$1"))
}

_vessa_commands() {
  "$1" --help 2>/dev/null | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'
}

_vessa_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} prog=${COMP_WORDS[0]}
  local i command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W "help $(_vessa_commands "$prog")" -- "$cur"))
    fi
    return
  fi
  if [[ $command == help ]]; then
    ((COMP_CWORD == i + 1)) && COMPREPLY=($(compgen -W "$(_vessa_commands "$prog")" -- "$cur"))
    return
  fi

  case $prev in
    --settings | --db) _vessa_files "$cur"; return ;;
    --send) COMPREPLY=($(compgen -W '1 2 3' -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W 'record json jsonl' -- "$cur")); return ;;
    --jobs | -j | --api-host | --sql | --delimited) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("$prog" "$command" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)" -- "$cur"))
  elif [[ $command == json || $command == script ]]; then
    _vessa_files "$cur"
  fi
}
complete -F _vessa_cli vessa-cli

_vessa() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i
  case $prev in
    --settings) _vessa_files "$cur"; return ;;
    -platform) COMPREPLY=($(compgen -W 'xcb wayland offscreen' -- "$cur")); return ;;
    -style | -stylesheet | -qwindowgeometry | -qwindowtitle | -qwindowicon | -display) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -o -- ' --\?[a-z][a-z-]*' | sort -u)" -- "$cur"))
    return
  fi
  # --batch takes one file of links ("-": standard input) anywhere on the line.
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == --batch ]] && { _vessa_files "$cur"; return; }
  done
}
complete -F _vessa vessa
