#!/usr/bin/env bash
# Fails when any C++ file under src/ tools/ tests/ bench/ differs from .clang-format.
# With --fix, formats those files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files 'src/*' 'tools/*' 'tests/*' 'bench/*' | grep -E '\.(cpp|cc|c|h|hpp)$')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
