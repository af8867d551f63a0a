#!/usr/bin/env python3
"""Contact sheet of the animation frames from png/slots.txt: all 27 at half size, or the
frames given on the command line at full size.  usage: sheet.py PNGDIR OUT.png [FRAME...]"""
import os
import sys

from PIL import Image, ImageDraw


def main():
    d, out = sys.argv[1], sys.argv[2]
    slots = dict(line.split() for line in open(os.path.join(d, "slots.txt")))

    def frame(i):
        img = Image.new("RGB", (320, 200))
        for side, x in (("left", 0), ("right", 160)):
            img.paste(Image.open(os.path.join(d, slots[f"anim.{i}.{side}"])).convert("RGB"), (x, 0))
        return img

    pick = [int(a) for a in sys.argv[3:]]
    if pick:
        sheet = Image.new("RGB", (324 * len(pick), 200))
        for n, i in enumerate(pick):
            sheet.paste(frame(i), (324 * n, 0))
    else:
        sheet = Image.new("RGB", (6 * 164, 5 * 104))
        for i in range(27):
            t = frame(i).resize((160, 100), Image.NEAREST)
            ImageDraw.Draw(t).text((2, 2), str(i), fill=(255, 255, 255))
            sheet.paste(t, ((i % 6) * 164, (i // 6) * 104))
    sheet.save(out)


if __name__ == "__main__":
    main()
