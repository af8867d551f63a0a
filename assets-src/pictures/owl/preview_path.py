#!/usr/bin/env python3
"""Plays the owl interlude's 30 steps into a contact sheet: each step clears a 320x200 frame to
the sky colour and draws the step's pose, left half at (x, y) and right half at (x + 160, y),
clipped to the screen. Writes a 6x5 sheet of half-size thumbnails, step numbers in the corner.

usage: preview_path.py PNGDIR OUT.png [STEP...]   (steps given: full-size frames side by side)
"""
import glob
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pixart  # noqa: E402

PATH = [(11, -165), (107, -118), (101, -88), (89, -43), (82, -11), (72, 8), (53, -10), (44, -30),
        (20, -49), (26, -20), (-27, 3), (-28, 19), (-29, 31), (-30, 41), (-30, 53), (-32, 42),
        (-34, 33), (-31, 25), (-30, 29), (-30, 65)] + [(-33, 66)] * 10


def pose_of(step):
    if step == 20:
        return 3
    for last, pose in ((8, 0), (9, 1), (10, 2), (17, 3), (19, 4)):
        if step <= last:
            return pose
    return 5


def frame(halves, step):
    pal = pixart.load_palette()[0]
    img = Image.new("RGB", (320, 200), pal[0xF5])
    x, y = PATH[step - 1]
    left, right = halves[pose_of(step)]
    img.paste(left, (x, y), left)
    img.paste(right, (x + 160, y), right)
    return img


def main():
    d, out = sys.argv[1], sys.argv[2]
    halves = []
    for p in range(6):
        left = glob.glob(os.path.join(d, f"owl{p}_*_left.png"))[0]
        right = glob.glob(os.path.join(d, f"owl{p}_*_right.png"))[0]
        halves.append((Image.open(left).convert("RGBA"), Image.open(right).convert("RGBA")))
    steps = [int(s) for s in sys.argv[3:]]
    if steps:
        sheet = Image.new("RGB", (324 * len(steps), 200), (0, 0, 0))
        for i, s in enumerate(steps):
            sheet.paste(frame(halves, s), (324 * i, 0))
        sheet.save(out)
        return
    sheet = Image.new("RGB", (6 * 164, 5 * 104), (0, 0, 0))
    for s in range(1, 31):
        t = frame(halves, s).resize((160, 100), Image.NEAREST)
        ImageDraw.Draw(t).text((2, 2), str(s), fill=(255, 255, 255))
        sheet.paste(t, (((s - 1) % 6) * 164, ((s - 1) // 6) * 104))
    sheet.save(out)


if __name__ == "__main__":
    main()
