#!/usr/bin/env bash
# Writes a program's manual page, gzipped, from its --help: the program's own options, each
# subcommand's --help as a section of its own, and the sections of INCLUDE (help2man's format).
# Run as its bare name from PATH, so that no path of the build shows in the page.
# Usage: make-man-page.sh HELP2MAN PROGRAM VERSION INCLUDE OUT.1.gz
set -euo pipefail
help2man="$1" program="$2" version="$3" include="$4" out="$5"
name="$(basename "$program")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ln -s "$(realpath "$program")" "$work/$name"
export PATH="$work:$PATH"

# A subcommand's --help as roff: its line of description, its usage in bold, then each
# argument and option (but --help) as a tagged paragraph. The examples every subcommand repeats
# are left to the page's own.
as_roff() {
  awk '
    function esc(s) {
      gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    /^Examples:/ { exit }
    NR == 1 { print esc($0); next }
    /^Usage: / { sub(/^Usage: [^ ]*\//, "Usage: "); sub(/^Usage: /, ""); print ".PP"; print "\\fB" esc($0) "\\fR"; next }
    /^[A-Za-z]+:$/ || NF == 0 { next }
    /^  [^ ]/ {
      line = $0; sub(/^  /, "", line); sub(/ TEXT /, " ", line)
      if (match(line, /   */)) { item = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH) }
      else { item = line; text = "" }
      skip = item ~ /--help/
      if (skip) next
      print ".TP"; print "\\fB" esc(item) "\\fR"; if (text != "") print esc(text); next
    }
    /^ +/ && !skip { line = $0; sub(/^ +/, "", line); print esc(line) }
  '
}

cp "$include" "$work/include.h2m"
# The subcommands, as the program lists them under "Subcommands:".
mapfile -t subcommands < <("$name" --help | awk '/^Subcommands:/ {on = 1; next}
  on && /^[^ ]/ {on = 0} on && NF {print $1}')
if [ ${#subcommands[@]} -gt 0 ]; then
  printf '[COMMANDS]\n' >>"$work/include.h2m"
  for sub in "${subcommands[@]}"; do
    printf '.SS %s\n' "$sub" >>"$work/include.h2m"
    "$name" "$sub" --help | as_roff >>"$work/include.h2m"
  done
fi

"$help2man" --no-info --no-discard-stderr --section=1 --version-string="$version" \
  --include="$work/include.h2m" --output="$work/$name.1" "$name"
gzip -9n <"$work/$name.1" >"$out.tmp"
mv "$out.tmp" "$out"
