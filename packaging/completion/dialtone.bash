# bash completion for dialtone (and dialtone-media, the same options): the options as the
# program's own --help lists them, the machine profiles after --profile, and files or folders
# where an option takes one.

# The options of a --help text with the word each takes ("--trace FILE", "--headless").
_dialtone_options() {
    awk '/^  -/ { column = substr($0, 3); if (match(column, /   */)) column = substr(column, 1, RSTART - 1)
                  split(column, words, " "); n = split(words[1], names, ",")
                  for (i = 1; i <= n; i++) print names[i], words[2] }'
}

# Completes `cur` as the word `arg` of an option: files, folders, or nothing to offer.
_dialtone_value() {
    local arg="$1" cur="$2"
    case "$arg" in
        FILE) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        DIR) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        FILE\|DIR) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        *) COMPREPLY=() ;; # a number or a time: nothing to offer
    esac
}

_dialtone() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local options
    options="$("$1" --help 2>/dev/null | _dialtone_options)"
    if [ "$prev" = --profile ]; then
        mapfile -t COMPREPLY < <(compgen -W "$("$1" --list-profiles 2>/dev/null |
            awk '{print $1}')" -- "$cur")
        return
    fi
    local arg
    arg="$(awk -v o="$prev" '$1 == o {print $2}' <<<"$options")"
    if [ -n "$arg" ]; then
        _dialtone_value "$arg" "$cur"
        compopt -o filenames 2>/dev/null
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W "$(awk '{print $1}' <<<"$options")" -- "$cur")
}
complete -F _dialtone dialtone dialtone-media
