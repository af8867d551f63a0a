#!/usr/bin/env bash
# Configures and builds dialtone in build/ (warnings are errors), and, when emscripten is
# installed, the web page in build-web/ (build-web/page: the page's folder, with the default show).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${DIALTONE_JOBS:-$(nproc)}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTONE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
if command -v emcmake >/dev/null; then
  # Debian's emscripten runs its JS optimizer with node, which finds acorn (node-acorn) here.
  export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DDIALTONE_WERROR=ON \
    -DDIALTONE_DEFAULT_PACK="$PWD/build/src/assets/default.pack" >/dev/null
  cmake --build build-web -j "$jobs"
fi
