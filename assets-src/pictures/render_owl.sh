#!/bin/sh
# Draws the owl interlude's poses into pictures/owl/png, checks them against the palette,
# writes a contact sheet of the 30 path steps to $TMPDIR, and last checks the sprite block's
# size against its budget (a block holds 64 KiB; we keep 5 % headroom) (exit status 1 when over).
set -e
cd "$(dirname "$0")/.."
PY=${PYTHON:-python3}
$PY pictures/owl/owl.py pictures/owl/png
$PY tools/check_png_animowl.py --size 160x200 pictures/owl/png/*.png
$PY pictures/owl/check_path.py pictures/owl/png
$PY pictures/owl/preview_path.py pictures/owl/png "${TMPDIR:-/tmp}/owl_path_sheet.png"
$PY tools/rle_size_animowl.py "sprites=62000:$(printf '%s\n' pictures/owl/png/*.png | paste -sd, -)"
