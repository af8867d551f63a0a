#!/usr/bin/env bash
# Compares x264 settings for the render: for each row, the wall time of rendering the built-in
# show (default 1280x960, 60 fps, the 3 s hold), the CPU time (user+system) of a second render
# with the same settings, the file's size, and the PSNR of its pictures
# against a lossless render of the same pictures. Also checks that the file plays and that two
# renders with the same settings are byte-identical, and at the end that the default render is
# the same file when FFmpeg and x264 run their plain C code (no SIMD), as on any processor.
#   bash bench/render_quality.sh [TRIAL_BINARY] [ROWS...]   ROW = preset:tune:qp[:x264-params]
# (qp 0: the render's own choice by size; RENDER_SIZE=WxH for another size than 1280x960)
# x264-params are written with commas for colons, e.g. superfast:none:20:cabac=1,no-deblock=1
# Example: bash bench/render_quality.sh build/bench/dialtone_render_trial ultrafast:none:20:cabac=1
set -euo pipefail
trial=${1:-build/bench/dialtone_render_trial}
shift || true
rows=("$@")
if [ ${#rows[@]} -eq 0 ]; then
  rows=(ultrafast:none:0:cabac=1 ultrafast:none:20:cabac=0 ultrafast:none:20:cabac=1 ultrafast:none:16:cabac=1
        superfast:none:20 superfast:none:20:no-deblock=1 veryfast:none:20
        veryfast:animation:20 faster:none:20)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=${RENDER_SIZE:-1280x960}

"$trial" "$work/lossless.mp4" --lossless --preset ultrafast --tune none --size "$size" >/dev/null
printf '%-36s %7s %10s %10s %9s %9s %s\n' settings wall_s cpu_s bytes psnr_y psnr_avg identical
for row in "${rows[@]}"; do
  IFS=: read -r preset tune qp params <<<"$row"
  args=(--preset "$preset" --tune "$tune" --qp "$qp" --size "$size")
  [ -n "${params:-}" ] && args+=(--x264 "${params//,/:}")
  wall=$("$trial" "$work/a.mp4" "${args[@]}")
  cpu=$( { /usr/bin/time -f '%U+%S' "$trial" "$work/b.mp4" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
  ffmpeg -v error -i "$work/a.mp4" -f null - # the file plays: any error is printed and fails
  same=no
  cmp -s "$work/a.mp4" "$work/b.mp4" && same=yes
  psnr=$(ffmpeg -hide_banner -i "$work/a.mp4" -i "$work/lossless.mp4" \
    -lavfi "[0:v][1:v]psnr" -f null - 2>&1 | grep -o 'PSNR y:[^ ]* .* average:[^ ]*' | tail -1)
  y=${psnr#PSNR y:}
  y=${y%% *}
  avg=${psnr##*average:}
  printf '%-36s %7s %10s %10s %9s %9s %s\n' "$row" "$wall" "$cpu" "$(stat -c %s "$work/a.mp4")" \
    "$y" "$avg" "$same"
done
"$trial" "$work/simd.mp4" --size "$size" >/dev/null
"$trial" "$work/plain.mp4" --size "$size" --no-simd >/dev/null
if cmp -s "$work/simd.mp4" "$work/plain.mp4"; then
  echo "the default render without SIMD: identical"
else
  echo "the default render without SIMD: DIFFERENT"
  exit 1
fi
