#!/usr/bin/env bash
# Lints what is not C++: the shell scripts with shellcheck, the Python with flake8 (.flake8), the
# web page's JavaScript with Debian's eslint (.eslintrc.json). Every file the repository tracks
# of each kind, found by extension or, for a shell script without one, by its first line; and
# the documents' index against the documents.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

mapfile -t shell < <(
  git ls-files | while read -r f; do
    case "${f##*/}" in
      *.sh) echo "$f" ;;
      *.*) ;;
      *) [ -f "$f" ] && head -n 1 "$f" | grep -q '^#!.*\(bash\|/sh\)' && echo "$f" ;;
    esac
  done
)
echo "shellcheck: ${#shell[@]} scripts"
shellcheck "${shell[@]}" || status=1

mapfile -t python < <(git ls-files '*.py')
echo "flake8: ${#python[@]} files"
flake8 "${python[@]}" || status=1

# The page's scripts only: Debian's eslint (6) reads ECMAScript 2020, and the browser tests'
# modules (tests/web) use top-level await, which it cannot parse. Debian's node does not look in
# /usr/share/nodejs by itself, where eslint's own modules are.
mapfile -t js < <(git ls-files 'src/frontends/web/*.js')
echo "eslint: ${#js[@]} files"
NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" eslint -f unix "${js[@]}" || status=1

# The documents' index names every document.
for doc in docs/*.md; do
  name=${doc#docs/}
  [ "$name" = README.md ] || grep -q "]($name)" docs/README.md ||
    { echo "docs/README.md does not list $name"; status=1; }
done

[ "$status" = 0 ] && echo "lint: clean"
exit "$status"
