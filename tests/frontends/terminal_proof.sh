#!/usr/bin/env bash
# The terminal player in a tmux pane: 4 s into the run the pane holds the picture in 24-bit
# colour half blocks, the colours of the frame that a --frames render shows at 4 s; a stop gives
# the terminal back and fg takes it again with the picture moving on, both for Ctrl+Z and for a
# stop that the player sees only after the shell has the terminal again; at the end
# the pane holds the exit screen's text, as a headless run prints it, and the program returns 0.
#   terminal_proof.sh DIALTONE [--pack FILE]
# Exits 77 when tmux or Python's PIL is missing.
set -euo pipefail
dialtone=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
command -v tmux >/dev/null || { echo "skip: no tmux"; exit 77; }
"$py" -c 'import PIL' 2>/dev/null || { echo "skip: no PIL"; exit 77; }

clock=12:00:00.30  # a start-up pause that ends at about 1.8 s: the talking head runs until 5 s
work=$(mktemp -d)
socket="dialtone-proof-$$"
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$dialtone" --headless --clock "$clock" "$@" --frames "$work/ref" >"$work/headless.out"
end_s=$(awk '!/^#/ { t = $3 } END { printf "%.2f", t / 1e6 }' "$work/ref/frames.txt")

args=""
[ $# -eq 0 ] || args=$(printf ' %q' "$@")
# A pane of 100 x 40 cells: a 100 x 75 picture of half blocks, and room for the 80-column screen.
# An interactive shell runs the player, as a user's does, with job control for Ctrl+Z and fg.
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 40 "env PS1='$ ' bash --norc --noprofile -i"
sleep 0.3
tmux -L "$socket" send-keys "clear; (SDL_AUDIODRIVER=dummy $(printf %q "$dialtone") --terminal --mute --clock $clock$args; echo \"returned \$?\")" Enter
start=$(date +%s.%N)

until_s() {  # until_s SECONDS: sleeps until that long after the start
  sleep "$(awk -v s="$start" -v n="$(date +%s.%N)" -v d="$1" 'BEGIN { w = s + d - n; print (w > 0 ? w : 0) }')"
}

until_s 4.0
tmux -L "$socket" capture-pane -e -p >"$work/at4.txt"
ref4=$("$py" "$here/picture_match.py" frame-at "$work/ref" 4.0)
status=0
"$py" "$here/picture_match.py" pane "$work/at4.txt" "$ref4" || status=1

# A stop: the player gives the terminal back before it stops (the cursor shown, no picture);
# after fg it takes the terminal again and the picture moves on without a key.
half_blocks() { tmux -L "$socket" capture-pane -p | grep -c $'\xe2\x96\x80' || true; }
# The player: the deepest process under the pane's shell; its subshell is the one above it.
find_player() {
  subshell=""
  player=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
  while child=$(pgrep -P "$player" | head -n1) && [ -n "$child" ]; do
    subshell=$player
    player=$child
  done
}
state_of() { awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null || echo "?"; }
# stop_and_continue HOW: HOW is ctrl-z (the key, as a user types it) or late (the shell has the
# terminal back before the player sees its stop, as when a loaded machine runs the player's
# handler after its subshell has stopped). Adds the time stopped to $suspended_s.
suspended_s=0
stop_and_continue() {
  local how=$1 stopped_at state="?" moving=0
  stopped_at=$(date +%s.%N)
  find_player
  if [ "$how" = ctrl-z ]; then
    tmux -L "$socket" send-keys C-z
  else
    kill -TSTP "$subshell"
    for _ in $(seq 30); do
      sleep 0.1
      tmux -L "$socket" capture-pane -p | grep -q Stopped && break
    done
    kill -TSTP "$player"
  fi
  # Stopped within 3 s, even when loaded.
  for _ in $(seq 30); do
    sleep 0.1
    state=$(state_of "$player")
    [ "$state" = T ] && break
  done
  sleep 0.2
  [ "$state" = T ] || { echo "$how: the player did not stop (state $state)"; status=1; }
  [ "$(tmux -L "$socket" display -p '#{cursor_flag}')" = 1 ] ||
    { echo "$how: stopped, the player left the cursor hidden"; status=1; }
  [ "$(half_blocks)" = 0 ] || { echo "$how: stopped, the player left its picture on the terminal"; status=1; }
  tmux -L "$socket" send-keys "fg" Enter
  # After fg, within 3 s: the picture back, the cursor hidden, and the picture moving on.
  sleep 0.5
  tmux -L "$socket" capture-pane -e -p >"$work/continued-a.txt"
  for _ in $(seq 25); do
    sleep 0.1
    tmux -L "$socket" capture-pane -e -p >"$work/continued-b.txt"
    if [ "$(half_blocks)" -gt 0 ] && ! cmp -s "$work/continued-a.txt" "$work/continued-b.txt"; then
      moving=1
      break
    fi
  done
  [ "$(half_blocks)" -gt 0 ] || { echo "$how: continued, the player drew no picture"; status=1; }
  [ "$(tmux -L "$socket" display -p '#{cursor_flag}')" = 0 ] ||
    { echo "$how: continued, the player did not hide the cursor again"; status=1; }
  [ "$moving" = 1 ] || { echo "$how: continued, the picture is frozen"; status=1; }
  suspended_s=$(awk -v s="$suspended_s" -v a="$stopped_at" -v n="$(date +%s.%N)" 'BEGIN { print s + n - a }')
}
stop_and_continue ctrl-z
stop_and_continue late

# The end: the player gives the terminal back and the exit screen is printed into the pane.
# Its text, row by row, is what the headless run printed, without the colour escapes.
strip() { sed -e 's/\x1b\[[0-9;]*m//g' -e 's/[[:space:]]*$//' "$1"; }
strip "$work/headless.out" >"$work/expected.txt"
until_s "$(awk -v e="$end_s" -v s="$suspended_s" 'BEGIN { print e + s + 1.0 }')"
matched=0
for _ in $(seq 20); do
  tmux -L "$socket" capture-pane -p >"$work/end.txt"
  if grep -q '^returned ' "$work/end.txt"; then
    sed -e 's/[[:space:]]*$//' "$work/end.txt" | head -n "$(wc -l <"$work/expected.txt")" \
      >"$work/end-screen.txt"
    matched=1
    break
  fi
  sleep 0.5
done
if [ "$matched" != 1 ]; then
  echo "the program had not ended 10 s after the show's end"
  status=1
elif ! diff "$work/expected.txt" "$work/end-screen.txt"; then
  echo "the pane at the end does not hold the exit screen"
  status=1
fi
grep -q '^returned 0$' "$work/end.txt" || { echo "dialtone did not return 0:"; grep '^returned' "$work/end.txt"; status=1; }
# PROOF_KEEP=DIR keeps the pictures and logs of the run there.
if [ -n "${PROOF_KEEP:-}" ]; then cp -r "$work" "$PROOF_KEEP"; fi
exit "$status"
