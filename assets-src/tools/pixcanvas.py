"""A small indexed-colour canvas for drawing the show's pictures by script.

Every pixel holds a palette index (0-255) or None (transparent). Shapes are drawn with
hard edges only (no anti-aliasing), so the pictures stay flat and encode small.
Colours are named by the palette's ramp names: pal("skin light", 4) is index 52.
"""

import os
import re

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
GPL = os.path.join(HERE, "..", "palette", "palette.gpl")


def load_palette(path=GPL):
    """Returns (list of 256 (r, g, b), dict ramp name -> first index)."""
    colours, ramps = [], {}
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*(\d+)\s+(\d+)\s+(\d+)\s+(.*)$", line)
            if not m:
                continue
            r, g, b, name = int(m[1]), int(m[2]), int(m[3]), m[4].strip()
            idx = len(colours)
            colours.append((r, g, b))
            nm = re.match(r"(.*) (\d+) \((\d+)\)$", name)
            if nm and int(nm[3]) == idx and not name.startswith("text"):
                ramps.setdefault(nm[1], idx - int(nm[2]))
    if len(colours) != 256:
        raise ValueError("palette %s has %d colours, not 256" % (path, len(colours)))
    return colours, ramps


COLOURS, RAMPS = load_palette()


def pal(ramp, shade):
    """Palette index of shade 0-7 (dark to light) of the named ramp."""
    if not 0 <= shade <= 7:
        raise ValueError("shade %d out of 0..7" % shade)
    return RAMPS[ramp] + shade


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.idx = Image.new("L", (w, h), 0 if fill is None else fill)
        self.mask = Image.new("L", (w, h), 0 if fill is None else 255)
        self.di = ImageDraw.Draw(self.idx)
        self.dm = ImageDraw.Draw(self.mask)

    # --- primitives: c is a palette index or None (erase to transparent) ---
    def _both(self, fn, c, *args, **kw):
        fn(self.di)(*args, fill=0 if c is None else c, **kw)
        fn(self.dm)(*args, fill=0 if c is None else 255, **kw)

    def rect(self, x0, y0, x1, y1, c):
        """Filled rectangle, corners inclusive."""
        if x1 < x0 or y1 < y0:
            return
        self._both(lambda d: d.rectangle, c, [x0, y0, x1, y1])

    def frame(self, x0, y0, x1, y1, c):
        """1-px rectangle outline, corners inclusive."""
        self.rect(x0, y0, x1, y0, c)
        self.rect(x0, y1, x1, y1, c)
        self.rect(x0, y0, x0, y1, c)
        self.rect(x1, y0, x1, y1, c)

    def poly(self, pts, c, outline=None):
        self._both(lambda d: d.polygon, c, [tuple(p) for p in pts])
        if outline is not None:
            self.polyline(list(pts) + [pts[0]], outline)

    def polyline(self, pts, c, width=1, joint=None):
        """joint="curve" rounds the corners of thick lines (neon tubes)."""
        self._both(lambda d: d.line, c, [tuple(p) for p in pts], width=width, joint=joint)

    def line(self, x0, y0, x1, y1, c, width=1):
        self._both(lambda d: d.line, c, [(x0, y0), (x1, y1)], width=width)

    def ellipse(self, x0, y0, x1, y1, c, outline=None):
        self._both(lambda d: d.ellipse, c, [x0, y0, x1, y1])
        if outline is not None:
            self.ellipse_ring(x0, y0, x1, y1, outline)

    def ellipse_ring(self, x0, y0, x1, y1, c):
        """1-px ring along the inside edge of the ellipse's filled area."""
        tmp = Canvas(self.w, self.h)
        tmp.ellipse(x0, y0, x1, y1, 1)
        px = tmp.mask.load()
        pts = []
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                if px[x, y] and any(
                        not (0 <= x + dx < self.w and 0 <= y + dy < self.h)
                        or not px[x + dx, y + dy]
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    pts.append((x, y))
        for p in pts:
            self.px(p[0], p[1], c)

    def px(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.idx.putpixel((x, y), 0 if c is None else c)
            self.mask.putpixel((x, y), 0 if c is None else 255)

    def get(self, x, y):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return None
        return self.idx.getpixel((x, y)) if self.mask.getpixel((x, y)) else None

    def recolour(self, x0, y0, x1, y1, mapping):
        """Replace colours inside a box by mapping {old: new} (shading a region)."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                v = self.get(x, y)
                if v is not None and v in mapping:
                    self.px(x, y, mapping[v])

    def outline_silhouette(self, c):
        """Adds a 1-px outline of colour c in every transparent pixel that touches an
        opaque one (4-neighbourhood)."""
        m = self.mask.load()
        add = []
        for y in range(self.h):
            for x in range(self.w):
                if m[x, y]:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < self.w and 0 <= yy < self.h and m[xx, yy]:
                        add.append((x, y))
                        break
        for x, y in add:
            self.px(x, y, c)

    def paste(self, other, ox, oy):
        """Draws the opaque pixels of other at (ox, oy)."""
        self.idx.paste(other.idx, (ox, oy), other.mask)
        self.mask.paste(other.mask, (ox, oy), other.mask)

    def flipped(self):
        out = Canvas(self.w, self.h)
        out.idx = self.idx.transpose(Image.FLIP_LEFT_RIGHT)
        out.mask = self.mask.transpose(Image.FLIP_LEFT_RIGHT)
        out.di, out.dm = ImageDraw.Draw(out.idx), ImageDraw.Draw(out.mask)
        return out

    def crop(self, x0, y0, w, h):
        out = Canvas(w, h)
        out.idx = self.idx.crop((x0, y0, x0 + w, y0 + h))
        out.mask = self.mask.crop((x0, y0, x0 + w, y0 + h))
        out.di, out.dm = ImageDraw.Draw(out.idx), ImageDraw.Draw(out.mask)
        return out

    def rgba(self):
        lut = []
        for ch in range(3):
            lut += [COLOURS[i][ch] for i in range(256)]
        rgb = self.idx.convert("P")
        rgb.putpalette([v for c in COLOURS for v in c])
        img = rgb.convert("RGB").convert("RGBA")
        img.putalpha(self.mask.point(lambda v: 255 if v else 0))
        # Fully transparent pixels carry black, so the file holds nothing hidden.
        black = Image.new("RGBA", img.size, (0, 0, 0, 0))
        return Image.composite(img, black, self.mask.point(lambda v: 255 if v else 0))

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.rgba().save(path, optimize=True)


def text_bitmap(font, s):
    """Yields (x, y) of set cells of string s in a font {char: [rows of '#.']}."""
    x = 0
    for ch in s:
        rows = font[ch]
        for y, row in enumerate(rows):
            for cx, v in enumerate(row):
                if v == "#":
                    yield x + cx, y
        x += len(rows[0]) + 1
