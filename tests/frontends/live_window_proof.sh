#!/usr/bin/env bash
# The live window under a virtual X server: 4 s into the run it shows the frame that a --frames
# render of the same run shows at 4 s, at the end it shows the exit screen, and when a key ends
# that hold the program prints the exit screen and returns 0, as a headless run does. Stopped by
# SIGTERM during the show, it ends at once with status 143.
#   live_window_proof.sh DIALTONE [--pack FILE]
# Exits 77 when Xvfb, xdotool, ffmpeg's x11grab or Python's PIL is missing.
set -euo pipefail
dialtone=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
command -v xdotool >/dev/null || { echo "skip: no xdotool"; exit 77; }
command -v Xvfb >/dev/null || { echo "skip: no Xvfb"; exit 77; }
command -v ffmpeg >/dev/null || { echo "skip: no ffmpeg"; exit 77; }
ffmpeg -hide_banner -devices 2>/dev/null | grep -q x11grab || { echo "skip: no x11grab"; exit 77; }
"$py" -c 'import PIL' 2>/dev/null || { echo "skip: no PIL"; exit 77; }

clock=12:00:00.30  # a start-up pause that ends at about 1.8 s: the talking head runs until 5 s
work=$(mktemp -d)
xvfb_pid=""
live_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$live_pid" ]; then kill "$live_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The reference: the same run, headless, into PNG frames, and what it prints.
"$dialtone" --headless --clock "$clock" "$@" --frames "$work/ref" >"$work/headless.out"
end_s=$(awk '!/^#/ { t = $3 } END { printf "%.2f", t / 1e6 }' "$work/ref/frames.txt")

# A virtual screen just the size of the window at scale 2 (640 x 480), so that the window,
# placed in its middle, is all of it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

until_s() {  # until_s SECONDS: sleeps until that long after the start
  sleep "$(awk -v s="$start" -v n="$(date +%s.%N)" -v d="$1" 'BEGIN { w = s + d - n; print (w > 0 ? w : 0) }')"
}

grab() {  # grab FILE: one picture of the whole screen
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 640x480 -i "$display" -frames:v 1 "$1"
}

start=$(date +%s.%N)
DISPLAY=$display SDL_AUDIODRIVER=dummy "$dialtone" --clock "$clock" --scale 2 "$@" \
  >"$work/live.out" 2>"$work/live.err" &
live_pid=$!

# 4 s of virtual time: the live window keeps the machine to the wall clock from its first frame.
until_s 4.0
grab "$work/at4.png"
ref4=$("$py" "$here/picture_match.py" frame-at "$work/ref" 4.0)
status=0
"$py" "$here/picture_match.py" image "$work/at4.png" "$ref4" || status=1

# The end: the window holds the exit screen, the last frame of the render, until it is closed.
final=$("$py" "$here/picture_match.py" frame-at "$work/ref" 100000)
until_s "$(awk -v e="$end_s" 'BEGIN { print e + 1.0 }')"
matched=0
for _ in $(seq 10); do
  grab "$work/end.png"
  if "$py" "$here/picture_match.py" image "$work/end.png" "$final" >"$work/end.txt"; then
    matched=1
    break
  fi
  sleep 1
done
cat "$work/end.txt"
[ "$matched" = 1 ] || { echo "the window does not show the exit screen"; status=1; }

# A key ends the hold; the program then prints the exit screen and returns the show's code.
window=$(DISPLAY=$display xdotool search --sync --pid "$live_pid" | head -n1)
DISPLAY=$display xdotool windowfocus --sync "$window" key space
for _ in $(seq 100); do kill -0 "$live_pid" 2>/dev/null || break; sleep 0.1; done
rc=0
if kill -0 "$live_pid" 2>/dev/null; then
  echo "dialtone still runs 10 s after a key ended the hold"
  status=1
  kill -TERM "$live_pid"
fi
wait "$live_pid" || rc=$?
live_pid=""
cat "$work/live.err"
if [ "$rc" != 0 ]; then echo "dialtone returned $rc after a key ended the hold"; status=1; fi
if ! cmp -s "$work/live.out" "$work/headless.out"; then
  echo "the live run printed another exit screen than the headless run"
  status=1
fi
# Stopped by SIGTERM in the middle of the show (as Ctrl+C would), the machine is switched off:
# the program ends at once (within 10 s here), prints nothing on its standard output, says on
# one line that it was stopped and returns 128 + 15.
DISPLAY=$display SDL_AUDIODRIVER=dummy "$dialtone" --clock "$clock" --scale 2 "$@" \
  >"$work/closed.out" 2>"$work/closed.err" &
live_pid=$!
sleep 3
kill -TERM "$live_pid"
for _ in $(seq 100); do kill -0 "$live_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$live_pid" 2>/dev/null; then
  echo "dialtone still runs 10 s after a SIGTERM during the show"
  status=1
else
  rc=0
  wait "$live_pid" || rc=$?
  live_pid=""
  [ "$rc" = 143 ] || { echo "stopped during the show, dialtone returned $rc"; status=1; }
  [ ! -s "$work/closed.out" ] || { echo "stopped during the show, dialtone printed:"; cat "$work/closed.out"; status=1; }
  if ! { [ "$(wc -l <"$work/closed.err")" = 1 ] && grep -q "stopped by SIGTERM" "$work/closed.err"; }; then
    echo "stopped during the show, dialtone said:"; cat "$work/closed.err"; status=1
  fi
fi

# PROOF_KEEP=DIR keeps the pictures and logs of the run there.
if [ -n "${PROOF_KEEP:-}" ]; then cp -r "$work" "$PROOF_KEEP"; fi
exit "$status"
