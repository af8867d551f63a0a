#!/usr/bin/env bash
# --watch in the window under a virtual X server, on a copy of the default show's folder:
# it shows the talking head; a backdrop PNG replaced in the folder changes the picture within
# 2 s, in the same process; a broken PNG puts the build's message over the picture and the
# process keeps running; the PNG restored, the show plays again.
#   watch_proof.sh DIALTONE SOURCE_DIR [SECONDS]
# SECONDS (default 2) is how long each change may take to show; a sanitized build takes longer.
# Exits 77 when Xvfb, ffmpeg's x11grab or Python's PIL is missing.
set -euo pipefail
dialtone=$1
source_dir=$2
budget=${3:-2}
match="/usr/bin/python3 $source_dir/tests/frontends/picture_match.py"
command -v Xvfb >/dev/null || { echo "skip: no Xvfb"; exit 77; }
command -v ffmpeg >/dev/null || { echo "skip: no ffmpeg"; exit 77; }
ffmpeg -hide_banner -devices 2>/dev/null | grep -q x11grab || { echo "skip: no x11grab"; exit 77; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "skip: no PIL"; exit 77; }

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

# Every run starts 3 s into the show, in the talking head, which lasts until about 5 s.
run=(--clock 12:00:00.30 --start-at 3)
cp -r "$source_dir/assets-src" "$work/show"
backdrop=pictures/backdrop/png/backdrop_left.png
other=pictures/anim/png/frame10_left.png  # 160 x 200 and opaque, of other colours
cp "$work/show/$backdrop" "$work/original.png"

# The references: the same runs headless into PNG frames, before and after the change.
"$dialtone" --headless "${run[@]}" --time-limit 1 --pack "$work/show" --frames "$work/ref" >/dev/null
cp -r "$work/show" "$work/changed"
cp "$work/changed/$other" "$work/changed/$backdrop"
"$dialtone" --headless "${run[@]}" --time-limit 1 --pack "$work/changed" --frames "$work/ref2" >/dev/null
before=$($match frame-at "$work/ref" 3.5)
after=$($match frame-at "$work/ref2" 3.5)

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

grab() {  # grab FILE: one picture of the whole screen
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 640x480 -i "$display" -frames:v 1 "$1"
}
# within SECONDS MODE REFERENCE NAME: grabs until the screen matches, for at most SECONDS.
within() {
  local deadline
  deadline=$(awk -v n="$(date +%s.%N)" -v d="$1" 'BEGIN { printf "%.3f", n + d }')
  while :; do
    grab "$work/$4.png"
    if $match "$2" "$work/$4.png" "$3" >"$work/$4.txt"; then
      echo "$4: $(tail -n1 "$work/$4.txt")"
      return 0
    fi
    if awk -v n="$(date +%s.%N)" -v d="$deadline" 'BEGIN { exit !(n > d) }'; then
      cat "$work/$4.txt"
      return 1
    fi
    sleep 0.1
  done
}
alive() {
  kill -0 "$live_pid" 2>/dev/null || { echo "dialtone ended: $1"; cat "$work/live.err"; exit 1; }
}

DISPLAY=$display SDL_AUDIODRIVER=dummy "$dialtone" --pack "$work/show" --watch "${run[@]}" \
  --scale 2 >"$work/live.out" 2>"$work/live.err" &
live_pid=$!
status=0
within 3 image "$before" talking || { echo "the window does not show the talking head"; status=1; }

# Saved as an editor saves: a new file renamed over the old one.
cp "$work/show/$other" "$work/show/.new.png" && mv "$work/show/.new.png" "$work/show/$backdrop"
within "$budget" image "$after" changed || {
  echo "the new backdrop is not shown within $budget s"; status=1; }
alive "after the backdrop changed"

echo "not a picture" >"$work/show/$backdrop"
within "$budget" message "$after" broken || {
  echo "no message within $budget s of the broken PNG"; status=1; }
grep -q "backdrop_left.png: not a PNG file" "$work/live.err" || {
  echo "the message is not on standard error"; status=1; }
sleep 0.5
alive "after the broken PNG"

cp "$work/original.png" "$work/show/$backdrop"
within "$budget" image "$before" restored || {
  echo "the show does not play again within $budget s"; status=1; }
alive "after the PNG was restored"

# Stopped by SIGTERM, the program ends cleanly and says so in its status: 128 + 15.
kill -TERM "$live_pid"
rc=0
wait "$live_pid" || rc=$?
live_pid=""
[ "$rc" = 143 ] || { echo "stopped by SIGTERM, dialtone returned $rc"; status=1; }
if [ -n "${PROOF_KEEP:-}" ]; then cp -r "$work" "$PROOF_KEEP"; fi
exit "$status"
