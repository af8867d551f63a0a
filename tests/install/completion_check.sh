#!/usr/bin/env bash
# bash completion of dialtone and dialtone-pack, from the scripts in COMPLETIONS_DIR (as
# bash-completion would load them), against the programs on the PATH: each case is a command
# line being typed and the words the completion must offer (and, after "!", must not).
# Usage: completion_check.sh COMPLETIONS_DIR
set -euo pipefail
completions="$1"
# shellcheck source=/dev/null
source "$completions/dialtone"
# shellcheck source=/dev/null
source "$completions/dialtone-pack"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/show-folder"
touch "$work/old.pack" "$work/notes.txt"
cd "$work"

# Offers for the words typed so far, the last being the one completed.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function_name
    function_name="$(complete -p "$1" | awk '{print $3}')"
    "$function_name" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}

failed=0
check() {
    local typed="$1" expected="$2" word got
    read -ra words <<<"$typed"
    [[ "$typed" == *" " ]] && words+=("")
    got="$(offers "${words[@]}")"
    for word in $expected; do
        if [[ "$word" == !* ]]; then
            if grep -qxF -- "${word#!}" <<<"$got"; then
                echo "\"$typed\" offers ${word#!}, which it must not: $(tr "\n" " " <<<"$got")" >&2
                failed=1
            fi
        elif ! grep -qxF -- "$word" <<<"$got"; then
            echo "\"$typed\" does not offer $word: $(tr "\n" " " <<<"$got")" >&2
            failed=1
        fi
    done
}

profiles="$(dialtone --list-profiles | awk '{print $1}')"
check "dialtone --he" "--headless --help !--trace"
check "dialtone --ver" "--version --verbose"
check "dialtone --profile " "$profiles !--headless"
check "dialtone --frames sh" "show-folder"
check "dialtone --clock " "!--headless"
check "dialtone-media --wa" "--watch --wav"
check "dialtone-pack " "build check unpack exe contact-sheet web --version"
check "dialtone-pack c" "check contact-sheet !build"
check "dialtone-pack web --s" "--single-file !--output"
check "dialtone-pack web --page sh" "show-folder"
check "dialtone-pack build -" "-o --output !--single-file"
check "dialtone-pack build " "show-folder !old.pack"
check "dialtone-pack exe " "old.pack show-folder !notes.txt"
exit "$failed"
