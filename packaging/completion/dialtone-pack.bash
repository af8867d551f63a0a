# bash completion for dialtone-pack: the subcommands and each one's options as the program's
# own --help lists them, show folders after build, pack files where a pack is read, and files
# or folders where an option takes one.

# The words of a --help text's "Subcommands:" list.
_dialtone_pack_subcommands() {
    awk '/^Subcommands:/ {on = 1; next} on && /^[^ ]/ {on = 0} on && NF {print $1}'
}

# The options of a --help text with the word each takes ("-o TEXT", "--single-file").
_dialtone_pack_options() {
    awk '/^  -/ { column = substr($0, 3); if (match(column, /   */)) column = substr(column, 1, RSTART - 1)
                  split(column, words, " "); n = split(words[1], names, ",")
                  for (i = 1; i <= n; i++) print names[i], words[2] }'
}

_dialtone_pack() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local subcommands sub="" i
    subcommands="$("$1" --help 2>/dev/null | _dialtone_pack_subcommands)"
    for ((i = 1; i < COMP_CWORD; i++)); do
        if grep -qxF -- "${COMP_WORDS[i]}" <<<"$subcommands"; then
            sub="${COMP_WORDS[i]}"
            break
        fi
    done
    if [ -z "$sub" ]; then
        mapfile -t COMPREPLY < <(compgen -W "$subcommands --help --version" -- "$cur")
        return
    fi
    local options arg
    options="$("$1" "$sub" --help 2>/dev/null | _dialtone_pack_options)"
    arg="$(awk -v o="$prev" '$1 == o {print $2}' <<<"$options")"
    compopt -o filenames 2>/dev/null
    if [ -n "$arg" ]; then
        if [ "$arg" = DIR ]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
    elif [[ "$cur" == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(awk '{print $1}' <<<"$options")" -- "$cur")
    elif [ "$sub" = build ]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    elif [ "$prev" = "$sub" ]; then
        # The pack every other subcommand reads first.
        mapfile -t COMPREPLY < <(compgen -f -X '!*.pack' -- "$cur"; compgen -d -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _dialtone_pack dialtone-pack
