#!/usr/bin/env bash
# Checks the naming of the virtual PC's code (src/vpc) with clang-tidy's
# readability-identifier-naming and the rules in .clang-tidy. Needs a configured build tree for
# its compile commands (default build/; scripts/build.sh makes it).
#   scripts/check-naming.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-naming: no $build/compile_commands.json (run scripts/build.sh first)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files 'src/vpc/*.cpp')
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
clang-tidy -p "$build" --quiet --warnings-as-errors='' "${files[@]}" >"$log" 2>&1 || true
if grep -E '(warning|error): .*\[readability-identifier-naming' "$log" | sort -u | grep .; then
  echo "check-naming: names above break the style of .clang-tidy" >&2
  exit 1
fi
if grep -E 'error: ' "$log" | grep -v 'readability-identifier-naming' | grep .; then
  echo "check-naming: clang-tidy could not read the sources" >&2
  exit 1
fi
echo "naming: ${#files[@]} files of src/vpc follow .clang-tidy"
