#!/usr/bin/env bash
# Fails when one of the given programs loads a window, sound or video library (SDL2, FFmpeg's
# libav*/libsw*): the program tests and the fuzz targets link only the show program, the board
# and the pack checks.
set -euo pipefail
status=0
for exe in "$@"; do
  if ! libs="$(ldd "$exe")"; then
    echo "check-links: cannot read the libraries of $exe" >&2
    status=1
    continue
  fi
  if grep -E 'libSDL2|libavcodec|libavformat|libavutil|libswscale|libswresample' <<<"$libs"; then
    echo "check-links: $exe loads the libraries above" >&2
    status=1
  fi
done
exit "$status"
