#!/usr/bin/env bash
# Installs the Debian packages dialtone builds and tests with (only those that are missing).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format clang-tidy clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev
  libpng-dev libsoxr-dev libsdl2-dev libespeak-ng-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  console-setup-linux librsvg2-bin espeak-ng sox ffmpeg ansilove python3 python3-pil xvfb tmux
  g++-multilib nasm dosbox xdotool imagemagick python3-numpy strace python3-pyte inetutils-telnet
  help2man lintian man-db
  emscripten node-acorn chromium nodejs firefox-esr
  shellcheck flake8 eslint
)
# A sound server for the browser tests' Firefox, only where the machine has none: a desktop's
# PipeWire is left as it is (its PulseAudio replacement conflicts with this package).
dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed" ||
  packages+=(pulseaudio)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's npm, unless the nodejs installed brings its own.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver (tests/web), as package-lock.json pins it: installed again when the
# lock file changed since.
web_tests="$(dirname "$0")/../tests/web"
if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
  [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund)
fi
