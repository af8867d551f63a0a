#!/usr/bin/env bash
# Writes a program's manual page, gzipped, from its --help: the program's own options, each
# subcommand's --help as a section of its own, the examples, and the sections of INCLUDE
# (help2man's format). The program is run by its bare name from PATH, so that no path of the
# build shows in the page.
# Usage: make-man-page.sh HELP2MAN PROGRAM VERSION INCLUDE OUT.1.gz
set -euo pipefail
help2man="$1" program="$2" version="$3" include="$4" out="$5"
name="$(basename "$program")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# roff's escapes for a line of text (awk).
esc='function esc(s) {
  gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s)
  if (s ~ /^[.\047]/) s = "\\&" s
  return s
}
# A line "  item   text" of a list as a tagged paragraph (the text may be empty).
function tagged(line) {
  if (match(line, /   */)) { item = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH) }
  else { item = line; text = "" }
  print ".TP"; print "\\fB" esc(item) "\\fR"; if (text != "") print esc(text)
}'

# A subcommand's --help as roff: its line of description, its usage in bold, then each
# argument and option (but --help). The examples every subcommand repeats are the page's own.
as_roff() {
  awk "$esc"'
    /^Examples:/ { exit }
    NR == 1 { print esc($0); next }
    /^Usage: / { sub(/^Usage: [^ ]*\//, ""); print ".PP"; print "\\fB" esc($0) "\\fR"; next }
    /^[A-Za-z]+:$/ || NF == 0 { next }
    /^  [^ ]/ {
      line = substr($0, 3); sub(/ TEXT /, " ", line)
      skip = line ~ /^-h,--help/
      if (!skip) tagged(line)
      next
    }
    /^ +/ && !skip { line = $0; sub(/^ +/, "", line); print esc(line) }
  '
}

# The "Examples:" block of a --help as roff: each command in bold, with its words when it has
# any (a line indented further goes on with them).
examples_as_roff() {
  awk "$esc"'
    /^Examples:/ { on = 1; next }
    on && /^[^ ]/ { exit }
    on && /^  [^ ]/ { tagged(substr($0, 3)); next }
    on && /^ +[^ ]/ { line = $0; sub(/^ +/, "", line); print esc(line) }
  '
}

# What help2man runs: the program, with its --help's examples left to the EXAMPLES section
# written here (help2man runs the ones without words together) and no path on the usage line.
mkdir "$work/real"
ln -s "$(realpath "$program")" "$work/real/$name"
cat >"$work/$name" <<EOF
#!/usr/bin/env bash
if [ "\$1" != --help ]; then exec "$work/real/$name" "\$@"; fi
"$work/real/$name" --help | awk '/^Examples:/ { skip = 1; next }
  skip && (NF == 0 || /^ /) { next }
  { skip = 0; sub(/^Usage: [^ ]*\\//, "Usage: "); print }'
EOF
chmod +x "$work/$name"
export PATH="$work:$PATH"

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
printf '[EXAMPLES]\n' >>"$work/include.h2m"
"$work/real/$name" --help | examples_as_roff >>"$work/include.h2m"

"$help2man" --no-info --no-discard-stderr --section=1 --version-string="$version" \
  --include="$work/include.h2m" --output="$work/$name.1" "$name"
gzip -9n <"$work/$name.1" >"$out.tmp"
mv "$out.tmp" "$out"
