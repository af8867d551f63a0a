#!/usr/bin/python3
"""Compares what a front end showed with what a --frames render of the same run holds.

  picture_match.py frame-at FRAMES_DIR SECONDS   the PNG on display at that virtual time
  picture_match.py image SHOT REFERENCE          a screenshot against a rendered frame
  picture_match.py pane PANE REFERENCE           a captured terminal pane against a frame,
                                                 sampled to the pane's size
  picture_match.py message SHOT REFERENCE        a screenshot shows a message over the bottom of
                                                 the rendered frame: white text on a darkened band

Pictures are compared by their colour histograms (the share of the picture each exact colour
covers): the front ends scale without blending, so a faithful picture holds the rendered
frame's colours in about the same shares, whatever its size. Prints the figures; exits 1 when
the pictures do not match, or when the shown one is (nearly) all black.
"""
import re
import sys
from collections import Counter

from PIL import Image

# Least histogram intersection of a faithful picture: two frames of the talking head meet at
# 0.99 or more, a talking-head frame and one with the walking figure in front at about 0.90.
MATCH = 0.95
BLACK = 0.90  # a picture whose share of black is above this shows nothing


def histogram(pixels):
    counts = Counter(pixels)
    total = sum(counts.values())
    return {c: n / total for c, n in counts.items()}


def image_pixels(path):
    return list(Image.open(path).convert("RGB").getdata())


def intersection(a, b):
    return sum(min(share, b.get(c, 0.0)) for c, share in a.items())


def judge(shown, reference, what):
    h_shown, h_ref = histogram(shown), histogram(reference)
    common = intersection(h_shown, h_ref)
    black = h_shown.get((0, 0, 0), 0.0)
    print("%s: %d pixels, %d colours, black %.3f; reference %d colours; intersection %.3f"
          % (what, len(shown), len(h_shown), black, len(h_ref), common))
    if black > BLACK:
        print("the picture shown is black")
        return 1
    if common < MATCH:
        print("the picture shown is not the rendered frame (intersection below %.2f)" % MATCH)
        return 1
    return 0


def frame_at(frames_dir, seconds):
    on_display = None
    with open(frames_dir + "/frames.txt") as f:
        for line in f:
            if line.startswith("#"):
                continue
            name, _, t_us = line.split()
            if int(t_us) > seconds * 1e6:
                break
            on_display = name
    if on_display is None:
        return 1
    print(frames_dir + "/" + on_display)
    return 0


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def pane_pixels(path):
    """The pixels of the half blocks in a pane captured with escapes, row by row: a cell's
    foreground colour is its upper pixel, its background the lower one. Cells of other
    characters are left out."""
    rows = []
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    fg = bg = None  # the colours run on from line to line until an escape changes them
    for line in lines:
        upper, lower = [], []
        # Split by the escapes: text, escape parameters, text, ...
        for k, piece in enumerate(SGR.split(line)):
            if k % 2 == 0:
                for ch in piece:
                    if ch == "\u2580" and fg is not None and bg is not None:
                        upper.append(fg)
                        lower.append(bg)
                continue
            params = [int(p) if p else 0 for p in piece.split(";")] if piece else [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                elif p in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                    colour = tuple(params[i + 2:i + 5])
                    if p == 38:
                        fg = colour
                    else:
                        bg = colour
                    i += 4
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                i += 1
        if upper:
            rows += [upper, lower]
    return rows


def sampled(path, width, height):
    """The picture at `path` brought to width x height by taking the nearest pixel, as the
    terminal player scales."""
    img = Image.open(path).convert("RGB")
    w, h = img.size
    px = img.load()
    return [px[x * w // width, y * h // height] for y in range(height) for x in range(width)]


def band(path, share):
    """The pixels of the bottom `share` of the picture's rows."""
    img = Image.open(path).convert("RGB")
    w, h = img.size
    return list(img.crop((0, h - int(h * share), w, h)).getdata())


def message(shot, reference):
    shown, ref = band(shot, 0.06), band(reference, 0.06)
    white = sum(1 for p in shown if p == (255, 255, 255))
    rest = [sum(p) for p in shown if p != (255, 255, 255)]
    dark = sum(rest) / max(len(rest), 1)
    ref_level = sum(sum(p) for p in ref) / max(len(ref), 1)
    print("%s: bottom band %d white pixels, level %.1f; the frame's %.1f"
          % (shot, white, dark, ref_level))
    if white < 100 or dark > ref_level * 0.5:
        print("no message over the bottom of the picture")
        return 1
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "message":
        return message(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "frame-at":
        return frame_at(argv[2], float(argv[3]))
    if len(argv) == 4 and argv[1] == "image":
        return judge(image_pixels(argv[2]), image_pixels(argv[3]), argv[2])
    if len(argv) == 4 and argv[1] == "pane":
        rows = pane_pixels(argv[2])
        pixels = [p for row in rows for p in row]
        if len(pixels) < 200:
            print("%s: %d half-block pixels in 24-bit colour; a picture has hundreds"
                  % (argv[2], len(pixels)))
            return 1
        width = max(len(row) for row in rows)
        return judge(pixels, sampled(argv[3], width, len(rows)), argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
