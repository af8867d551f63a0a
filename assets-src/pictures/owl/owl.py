#!/usr/bin/env python3
"""Draws the six owl poses of the interlude as 160x200 halves (PNG, transparent around the owl).

Each pose is a 320x200 picture; the show draws it along a path of 30 steps over the sky colour
0xF5. The owl's place inside each picture is chosen so that, added to the path, the owl dives
in from the top right, swings back up with two wing beats, banks, and settles on a branch:

  pose 0 glide (steps 1-8), 1 wings up (9), 2 wings down (10), 3 banking (11-17 and 20),
  4 landing (18-19), 5 perched on the branch with a "CALL NOW" placard (21-30).

usage: owl.py OUTDIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import pixart  # noqa: E402
from font5x7 import draw_text  # noqa: E402
from pixdraw import Canvas, ellipse, mirror, rotate, scale, translate  # noqa: E402

_, NAMES = pixart.load_palette()
C = pixart.index_by_name(NAMES)

SKY = 0xF5  # also the transparent key: the owl never uses this colour
INK = C["night blue 0"]  # outline
BR = [C[f"owl brown {i}"] for i in range(8)]
CR = [C[f"owl cream {i}"] for i in range(8)]
GOLD = [C[f"gold {i}"] for i in range(8)]
AMB = [C[f"amber {i}"] for i in range(8)]
WOOD = [C[f"wood brown {i}"] for i in range(8)]
LEAF = [C[f"leaf green {i}"] for i in range(8)]
RED = [C[f"red {i}"] for i in range(8)]
PUPIL = C["ink 0"]
WHITE = C["text 15"]

# ---------------------------------------------------------------- the owl in local coordinates
SHOULDER = (-22.0, -6.0)

WING = [(-20, -14), (-40, -22), (-62, -24), (-84, -20), (-100, -12), (-104, -6), (-99, 4),
        (-86, 0), (-80, 13), (-66, 6), (-58, 16), (-44, 9), (-34, 14), (-22, 10), (-16, 4)]
COVERT = [(-20, -14), (-40, -22), (-62, -24), (-84, -20), (-98, -12), (-84, -11), (-62, -14),
          (-40, -11), (-20, -4)]


def wing_pts(pts, ang, sx, right):
    """Wing polygon: foreshortened by sx along its length, swung by ang degrees about the
    shoulder (positive lifts the tip), mirrored for the right wing."""
    p = scale(pts, sx, 1.0, *SHOULDER)
    p = rotate(p, ang, *SHOULDER)
    return mirror(p) if right else p


def draw_wing(cv, ang, sx, right):
    w = cv.part([wing_pts(WING, ang, sx, right)], BR[3], None)
    cv.part([wing_pts(COVERT, ang, sx, right)], BR[6] if not right else BR[5], None, clip=w)


def draw_tail(cv, hang=0):
    cv.part([[(-13, 36), (13, 36), (17, 56 + hang), (6, 60 + hang), (0, 56 + hang),
              (-6, 60 + hang), (-17, 56 + hang)]], BR[3], INK)


def draw_body(cv, tail=True, feet="tucked"):
    if tail:
        draw_tail(cv)
    cv.part([ellipse(0, 10, 28, 36)], BR[5], None)  # the body
    belly = cv.part([ellipse(0, 18, 19, 25)], CR[4], None)
    for x, y in ((-7, 9), (7, 9), (0, 21)):
        cv.part([[(x - 3, y), (x, y + 3), (x + 3, y), (x + 3, y + 2), (x, y + 5), (x - 3, y + 2)]],
                BR[5], None, clip=belly)
    if feet == "tucked":
        for s in (-1, 1):
            cv.part([[(s * 5, 41), (s * 15, 41), (s * 16, 45), (s * 4, 45)]], GOLD[5], INK)
    elif feet == "grip":
        for s in (-1, 1):
            cv.part([[(s * 4, 40), (s * 16, 40), (s * 18, 48), (s * 2, 48)]], GOLD[5], INK)
            for k in (0, 6, 12):
                cv.part([[(s * (3 + k), 47), (s * (7 + k), 47), (s * (6 + k), 52)]], PUPIL, None)
    elif feet == "reach":
        for s in (-1, 1):
            cv.part([[(s * 6, 36), (s * 14, 36), (s * 18, 60), (s * 10, 60)]], CR[5], INK)
            for dx, dy in ((-6, 8), (0, 10), (6, 8)):
                x0, y0 = s * 14, 60
                cv.part([[(x0 - 3, y0 - 1), (x0 + 3, y0 - 1), (x0 + s * dx + 1, y0 + dy),
                          (x0 + s * dx - 1, y0 + dy)]], GOLD[5], INK)


def draw_head(cv, look=0):
    for sgn in (-1, 1):
        tuft = [(-26, -38), (-31, -60), (-12, -47)]
        cv.part([mirror(tuft) if sgn > 0 else tuft], BR[3] if sgn > 0 else BR[5], INK)
    cv.part([ellipse(0, -28, 31, 24)], BR[5], None)  # the head
    cv.part([ellipse(-12, -27, 14, 15), ellipse(12, -27, 14, 15)], CR[5], None)
    for sx in (-1, 1):
        cv.part([ellipse(sx * 12, -29, 8, 8)], GOLD[6], INK)
        cv.part([ellipse(sx * 12 + look, -28, 4, 4.5)], PUPIL, None)
        cv.part([[(sx * 12 + look - 3, -32), (sx * 12 + look - 1, -32), (sx * 12 + look - 1, -30),
                  (sx * 12 + look - 3, -30)]], WHITE, None)
    cv.part([[(-5, -23), (5, -23), (0, -12)]], AMB[5], INK)
    cv.part([[(-2, -22), (1, -22), (0, -17)]], AMB[7], None)


class Pose:
    def __init__(self, cx, cy, tilt=0.0, s=0.8):
        self.cv = Canvas(320, 200, SKY)
        self.cx, self.cy, self.tilt, self.s = cx, cy, tilt, s
        self.cv.xf = lambda pts: translate(rotate(scale(pts, s), tilt), cx, cy)


def glide(cx, cy):
    p = Pose(cx, cy, tilt=-4)
    draw_wing(p.cv, 10, 1.0, False)
    draw_wing(p.cv, 10, 1.0, True)
    draw_body(p.cv, feet="tucked")
    draw_head(p.cv, look=-2)
    p.cv.outline_silhouette(SKY, INK)
    return p.cv


def wings_up(cx, cy):
    p = Pose(cx, cy)
    draw_wing(p.cv, 58, 0.95, False)
    draw_wing(p.cv, 58, 0.95, True)
    draw_body(p.cv, feet="tucked")
    draw_head(p.cv, look=-1)
    p.cv.outline_silhouette(SKY, INK)
    return p.cv


def wings_down(cx, cy):
    p = Pose(cx, cy)
    draw_wing(p.cv, -42, 0.9, False)
    draw_wing(p.cv, -42, 0.9, True)
    draw_body(p.cv, feet="tucked")
    draw_head(p.cv, look=0)
    p.cv.outline_silhouette(SKY, INK)
    return p.cv


def banking(cx, cy):
    p = Pose(cx, cy, tilt=16)
    draw_wing(p.cv, 4, 0.72, True)  # far wing, foreshortened
    draw_wing(p.cv, 14, 1.0, False)
    draw_body(p.cv, feet="tucked")
    draw_head(p.cv, look=1)
    p.cv.outline_silhouette(SKY, INK)
    return p.cv


def landing(cx, cy):
    p = Pose(cx, cy, tilt=-8)
    draw_wing(p.cv, 70, 0.9, False)
    draw_wing(p.cv, 70, 0.9, True)
    draw_body(p.cv, tail=True, feet="reach")
    draw_head(p.cv, look=1)
    p.cv.outline_silhouette(SKY, INK)
    return p.cv


def perched(cx, cy):
    p = Pose(cx, cy)
    cv = p.cv
    draw_tail(cv, hang=14)  # hangs down behind the branch
    # the branch, from the picture's left edge to past the owl
    by = cy + round(50 * p.s)  # just under the talons
    ident = cv.xf
    cv.xf = lambda pts: pts
    cv.part([[(0, by), (cx + 40, by - 2), (cx + 62, by + 1), (cx + 40, by + 7), (0, by + 10)]],
            WOOD[4], INK)
    cv.part([[(0, by + 1), (cx + 40, by - 1), (cx + 55, by + 1), (cx + 30, by + 3), (0, by + 4)]],
            WOOD[6], None)
    cv.part([[(60, by + 8), (80, by + 20), (76, by + 22), (54, by + 9)]], WOOD[3], INK)
    for lx, ly, flip in ((80, by + 20, 1), (cx + 58, by, -1)):
        leaf = [(lx, ly), (lx + flip * 8, ly - 5), (lx + flip * 16, ly), (lx + flip * 8, ly + 4)]
        cv.part([leaf], LEAF[4], INK)
        leaf = [(lx + 2 * flip, ly), (lx + flip * 14, ly), (lx + flip * 8, ly - 3)]
        cv.part([leaf], LEAF[6], None)
    cv.xf = ident
    # folded left wing, then the body; the right wing holds the placard out to the side
    draw_body(cv, tail=False, feet="grip")
    lw = cv.part([[(-22, -10), (-33, 4), (-35, 28), (-27, 44), (-16, 38), (-17, 8)]], BR[4], INK)
    cv.part([[(-30, 20), (-35, 28), (-27, 44), (-16, 38)]], BR[2], None, clip=lw)
    cv.part([[(-22, -10), (-33, 4), (-30, 10), (-18, 2)]], BR[6], None, clip=lw)
    # placard on its stick
    cv.part([[(56, -8), (61, -8), (61, 30), (56, 30)]], WOOD[5], INK)
    board = cv.part([[(24, -58), (95, -58), (95, -6), (24, -6)]], CR[6], INK)
    cv.part([[(24, -11), (95, -11), (95, -6), (24, -6)]], CR[3], None, clip=board)
    bx, byy = [round(v) for v in cv.xf([(24, -58)])[0]]
    draw_text(cv.img, "CALL", bx + 5, byy + 4, RED[4], px=2)
    draw_text(cv.img, "NOW", bx + 11, byy + 21, RED[4], px=2)
    # right wing bent up to the stick
    rw = cv.part([[(20, -8), (44, 2), (60, 8), (62, 18), (52, 22), (36, 20), (18, 18)]], BR[4], INK)
    cv.part([[(36, 20), (52, 22), (62, 18), (58, 14), (40, 14)]], BR[2], None, clip=rw)
    cv.part([[(20, -8), (44, 2), (46, 6), (20, 2)]], BR[6], None, clip=rw)
    draw_head(cv, look=-2)
    cv.outline_silhouette(SKY, INK)
    return cv


# Owl body centre inside each 320x200 picture (see the path table in the show's sprite data).
POSES = [
    ("glide", glide, (100, 110)),
    ("wings_up", wings_up, (126, 128)),
    ("wings_down", wings_down, (128, 80)),
    ("banking", banking, (191, 51)),
    ("landing", landing, (191, 75)),
    ("perched", perched, (193, 62)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "png")
    os.makedirs(out, exist_ok=True)
    pal = pixart.load_palette()[0]
    for i, (name, fn, (cx, cy)) in enumerate(POSES):
        cv = fn(cx, cy)
        for side, x0 in (("left", 0), ("right", 160)):
            half = cv.img.crop((x0, 0, x0 + 160, 200))
            pixart.save_indexed(half, os.path.join(out, f"owl{i}_{name}_{side}.png"), SKY, pal)


if __name__ == "__main__":
    main()
