"""Wes, the sysop: head and shoulders with headset and glasses, drawn from parameters.

The same figure serves the talking head (talker frames) and, smaller, the closing scene.
Coordinates are in head units around an anchor: the head anchor is the tip of the nose,
the body anchor the base of the neck; a scale enlarges him when he leans in.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from pixcanvas import pal  # noqa: E402

INK = pal("night blue", 0)
SKIN = [pal("skin medium", i) for i in range(8)]
HAIR = [pal("hair brown", i) for i in range(8)]
SHIRT = [pal("red", i) for i in range(8)]
SET = [pal("cool grey", i) for i in range(8)]


class Pose:
    """What changes from frame to frame."""

    def __init__(self, scale=0.82, x=56, y=140, dx=0, dy=0, grow=0.0, bdx=0, bdy=0,
                 bgrow=0.0, **kw):
        # body anchor at (x, y); the head sits 53 units above it; dx/dy/grow move and
        # enlarge the head (leaning in), bdx/bdy/bgrow the shoulders
        self.hx, self.hy, self.hs = x + dx, y - 53 * scale + dy, scale * (1 + grow)
        self.bx, self.by, self.bs = x + bdx, y + bdy, scale * (1 + bgrow)
        self.mouth = "shut"  # shut, half, open, round, grin, smile, smirk
        self.brows = "normal"  # normal, up
        self.eyes = "open"  # open, wink, glad
        self.look = 0  # pupils' shift in pixels, + to the viewer's right
        self.arm = None  # None, rise, point, point_near, thumb, wave
        self.tilt = 0  # head tilt: pixels the crown moves to the right
        for k, v in kw.items():
            if not hasattr(self, k):
                raise AttributeError(k)
            setattr(self, k, v)


def _h(p, x, y):
    """Head units to canvas pixels; tilt leans the upper head sideways."""
    t = p.tilt * (-y / 70.0) if y < 0 else 0
    return (round(p.hx + (x + t) * p.hs), round(p.hy + y * p.hs))


def _b(p, x, y):
    return (round(p.bx + x * p.bs), round(p.by + y * p.bs))


def hpoly(c, p, pts, col):
    c.poly([_h(p, x, y) for x, y in pts], col)


def hell(c, p, x0, y0, x1, y1, col):
    a, b = _h(p, x0, y0), _h(p, x1, y1)
    c.ellipse(a[0], a[1], b[0], b[1], col)


def hrect(c, p, x0, y0, x1, y1, col):
    a, b = _h(p, x0, y0), _h(p, x1, y1)
    c.rect(a[0], a[1], b[0], b[1], col)


def hline(c, p, pts, col, width=1):
    c.polyline([_h(p, x, y) for x, y in pts], col, width=max(1, round(width * p.hs)))


def bpoly(c, p, pts, col):
    c.poly([_b(p, x, y) for x, y in pts], col)


def bline(c, p, pts, col, width=1):
    c.polyline([_b(p, x, y) for x, y in pts], col, width=width)


def body(c, p):
    # shoulders and shirt; the light comes from the upper left
    outline = [(-14, -4), (14, -4), (38, 4), (50, 12), (56, 28), (58, 80), (-72, 80),
               (-66, 28), (-56, 12), (-40, 4)]
    bpoly(c, p, outline, SHIRT[3])
    bpoly(c, p, [(30, 8), (38, 4), (50, 12), (56, 28), (57, 40), (44, 24)], SHIRT[2])
    # a white T-shirt in the open collar, then the collar
    bpoly(c, p, [(-12, -2), (12, -2), (0, 18)], pal("neutral grey", 6))
    bpoly(c, p, [(-16, -5), (-4, 10), (0, 20), (-10, 20), (-22, 4)], SHIRT[5])
    bpoly(c, p, [(16, -5), (4, 10), (0, 20), (10, 20), (22, 4)], SHIRT[4])
    bline(c, p, [(-16, -5), (-4, 10), (0, 20), (4, 10), (16, -5)], INK)
    # buttons down the placket and a pocket with a pen


def neck(c, p):
    a = _h(p, -13, 20)
    b = _b(p, 13, 2)
    c.rect(a[0], a[1], b[0], b[1], SKIN[3])  # in the shadow of the chin


JAW = {"half": 1, "open": 3, "round": 2, "grin": 1}
FACE = [(-30, -44), (-32, -12), (-30, 12), (-24, 28), (-13, 39), (0, 43), (13, 39), (24, 28),
        (30, 12), (32, -12), (30, -44)]


def head(c, p):
    # ears (under the ear cups) and face
    hell(c, p, -37, -18, -28, 6, SKIN[4])
    hell(c, p, 28, -18, 37, 6, SKIN[3])
    # the jaw drops a little as the mouth opens
    jaw = JAW.get(p.mouth, 0)

    def drop(pts):
        return [(x, y + jaw if y >= 28 else y) for x, y in pts]
    hpoly(c, p, drop(FACE), SKIN[5])
    # the right side of the face in shade
    hpoly(c, p, drop([(20, -44), (30, -44), (32, -12), (30, 12), (24, 28), (13, 39), (6, 42),
                      (16, 30), (22, 14), (24, -12)]), SKIN[3])
    # nose
    hpoly(c, p, [(2, -2), (6, 4), (4, 7), (-1, 7)], SKIN[3])
    c.px(*_h(p, -3, 7), SKIN[1])
    c.px(*_h(p, 4, 7), SKIN[1])
    hair(c, p)


def hair(c, p):
    # the mass, then the lit crown, then the fringe over the forehead
    hell(c, p, -38, -77, 38, -42, HAIR[3])
    hrect(c, p, -38, -54, 38, -46, HAIR[3])
    hpoly(c, p, [(-37, -50), (-31, -44), (-32, -16), (-36, -16)], HAIR[3])
    hpoly(c, p, [(37, -50), (31, -44), (32, -16), (36, -16)], HAIR[3])
    hpoly(c, p, [(-30, -46), (-22, -34), (-14, -44), (-2, -35), (8, -44), (20, -36), (30, -46),
                 (30, -52), (-30, -52)], HAIR[3])


def glasses(c, p):
    lens = pal("cool grey", 6)
    for sx in (-1, 1):
        x0, x1 = (-26, -5) if sx < 0 else (5, 26)
        eyes(c, p, sx, x0, x1)
        # the frame: two pixels thick at the top
        a, b = _h(p, x0, -24), _h(p, x1, -7)
        c.frame(a[0], a[1], b[0], b[1], INK)
        c.rect(a[0], a[1] + 1, b[0], a[1] + 1, INK)
        if sx < 0:  # the moon glints on the lens nearer the window
            g = _h(p, x0 + 2, -19)
            c.line(g[0], g[1], g[0] + round(3 * p.hs), g[1] - round(3 * p.hs), lens)
    hline(c, p, [(-5, -18), (5, -18)], INK, 2)
    hline(c, p, [(-26, -20), (-33, -18)], INK)
    hline(c, p, [(26, -20), (33, -18)], INK)


def eyes(c, p, sx, x0, x1):
    cx = (x0 + x1) / 2
    white = pal("neutral grey", 7)
    if p.eyes == "wink" and sx > 0:
        hline(c, p, [(cx - 5, -15), (cx, -13), (cx + 5, -15)], INK)
        return
    if p.eyes == "glad":
        hline(c, p, [(cx - 5, -14), (cx, -17), (cx + 5, -14)], INK)
        return
    hell(c, p, cx - 6, -19, cx + 6, -11, white)
    q = cx + p.look
    hrect(c, p, q - 2, -18, q + 1, -12, INK)


def brows(c, p):
    up = -4 if p.brows == "up" else 0
    hpoly(c, p, [(-25, -30 + up), (-8, -32 + up), (-7, -29 + up), (-24, -27 + up)], HAIR[1])
    hpoly(c, p, [(8, -32 + up), (25, -30 + up), (24, -27 + up), (7, -29 + up)], HAIR[1])


def mouth(c, p):
    m = p.mouth
    dark = pal("red", 0)
    lip = pal("skin medium", 2)
    teeth = pal("neutral grey", 7)
    tongue = pal("neon pink", 4)
    if m == "shut":
        hline(c, p, [(-9, 21), (-5, 22), (5, 22), (9, 21)], lip)
        hline(c, p, [(-5, 24), (5, 24)], SKIN[4])
    elif m == "smirk":
        hline(c, p, [(-8, 22), (4, 22), (10, 19)], lip)
    elif m == "smile":
        hline(c, p, [(-11, 18), (-7, 22), (0, 23), (7, 22), (11, 18)], lip)
        hline(c, p, [(-5, 26), (5, 26)], SKIN[4])
    elif m == "half":
        hpoly(c, p, [(-9, 20), (9, 20), (6, 25), (-6, 25)], dark)
        hrect(c, p, -7, 20, 7, 21, teeth)
        hline(c, p, [(-5, 27), (5, 27)], SKIN[3])
    elif m == "open":
        hpoly(c, p, [(-10, 19), (10, 19), (8, 27), (3, 30), (-3, 30), (-8, 27)], dark)
        hrect(c, p, -8, 19, 8, 21, teeth)
        hpoly(c, p, [(-5, 28), (5, 28), (3, 30), (-3, 30)], tongue)
        hline(c, p, [(-5, 32), (5, 32)], SKIN[3])
    elif m == "round":
        hell(c, p, -5, 18, 5, 29, lip)
        hell(c, p, -3, 20, 3, 27, dark)
        hline(c, p, [(-3, 31), (3, 31)], SKIN[3])
    elif m == "grin":
        hpoly(c, p, [(-14, 16), (14, 16), (9, 24), (0, 27), (-9, 24)], dark)
        hpoly(c, p, [(-13, 16), (13, 16), (11, 19), (-11, 19)], teeth)
        hline(c, p, [(-16, 14), (-13, 16)], lip)
        hline(c, p, [(13, 16), (16, 14)], lip)
    else:
        raise ValueError(m)


def headset(c, p):
    # band over the hair from cup to cup, cups over the ears, boom to the mouth
    band = [(-38, -16), (-39, -40), (-32, -62), (-18, -74), (0, -78), (18, -74), (32, -62),
            (39, -40), (38, -16)]
    hline(c, p, band, SET[1], 4)
    for sx in (-1, 1):
        a, b = (-42, -22), (-30, 6)
        if sx > 0:
            a, b = (30, -22), (42, 6)
        hell(c, p, a[0], a[1], b[0], b[1], SET[2] if sx < 0 else SET[1])
    hline(c, p, [(-37, 2), (-33, 14), (-26, 22), (-17, 25)], SET[1], 2)
    hell(c, p, -19, 22, -12, 28, pal("neutral grey", 1))


def hand(c, p, kind):
    """His left hand (on the viewer's right), in body units."""
    sk, sh, lt = SKIN[5], SKIN[3], SKIN[6]
    sleeve = SHIRT[3]
    if kind == "rise":
        bpoly(c, p, [(40, 80), (52, 42), (70, 40), (74, 80)], sleeve)
        bpoly(c, p, [(44, 80), (52, 46), (58, 46), (52, 80)], SHIRT[4])
        # an open palm coming up
        bpoly(c, p, [(54, 42), (52, 20), (56, 8), (72, 6), (76, 18), (72, 42)], sk)
        for fx in (60, 67):
            bline(c, p, [(fx, 8), (fx, 18)], sh)
        bpoly(c, p, [(52, 26), (46, 14), (50, 12), (56, 22)], sk)
    elif kind == "wave":
        # the forearm up beside the head, the open palm turned to the viewer
        bpoly(c, p, [(36, 60), (44, 8), (58, -14), (72, -12), (64, 14), (58, 60)], sleeve)
        bpoly(c, p, [(40, 60), (46, 10), (52, 0), (50, 60)], SHIRT[4])
        bpoly(c, p, [(56, -12), (52, -34), (56, -46), (74, -48), (78, -36), (72, -12)], sk)
        for fx in (61, 68):
            bline(c, p, [(fx, -46), (fx, -36)], sh)
        bpoly(c, p, [(54, -26), (46, -36), (50, -38), (58, -30)], sk)
        bpoly(c, p, [(72, -46), (78, -36), (72, -12), (68, -12), (73, -36)], sh)
    elif kind in ("point", "point_near"):
        g = 1.0 if kind == "point" else 1.2
        ox, oy = 66, 18

        def q(x, y):
            return (ox + x * g, oy + y * g)

        def ell(x0, y0, x1, y1, col):
            a, b = _b(p, *q(x0, y0)), _b(p, *q(x1, y1))
            c.ellipse(a[0], a[1], b[0], b[1], col)
        bpoly(c, p, [q(-30, 60), q(-16, 10), q(10, 8), q(18, 60)], sleeve)
        # the fist seen from the front, knuckles up
        bpoly(c, p, [q(-16, 14), q(-18, -6), q(-10, -14), q(12, -14), q(16, -4), q(12, 14)], sk)
        bpoly(c, p, [q(6, -14), q(12, -14), q(16, -4), q(12, 14), q(4, 14)], sh)
        # the index finger aimed at the viewer, foreshortened: its round tip stands in
        # front of the knuckles, nail on top, with a shadow on the fist below it
        ell(-20, -26, 2, -2, SKIN[2])
        ell(-19, -26, 1, -4, sk)
        ell(-16, -25, -4, -15, lt)
        ell(-13, -24, -6, -19, SKIN[7])
        # thumb tucked across the front
        bpoly(c, p, [q(-18, 6), q(-2, 2), q(2, 6), q(-16, 11)], sk)
        bline(c, p, [q(-16, 11), q(2, 6)], sh)
    elif kind == "thumb":
        bpoly(c, p, [(40, 80), (50, 40), (70, 38), (74, 80)], sleeve)
        bpoly(c, p, [(50, 40), (50, 22), (70, 22), (72, 40)], sk)
        for fy in (27, 32, 36):
            bline(c, p, [(52, fy), (68, fy)], sh)
        bpoly(c, p, [(52, 22), (52, 4), (60, 2), (62, 22)], lt)
        bline(c, p, [(60, 4), (62, 22)], sh)
    else:
        raise ValueError(kind)


def draw_wes(c, p):
    body(c, p)
    neck(c, p)
    head(c, p)
    brows(c, p)
    glasses(c, p)
    mouth(c, p)
    headset(c, p)
    if p.arm:
        hand(c, p, p.arm)
    c.outline_silhouette(INK)
