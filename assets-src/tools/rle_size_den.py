#!/usr/bin/python3
"""Prints the run-length encoded size of PNG pictures in the show's picture format.

Each row is a sequence of runs that never continues into the next row: transparent
(2 bytes), literal (2 + n bytes), repeat (3 bytes); a run covers 1..255 pixels. A picture
adds a 2-byte header (width, height). Two encoders are measured: "greedy" (repeat runs for
3 or more equal pixels, literal otherwise; what a plain packer does) and "best" (the
smallest possible encoding of each row). Every encoding is decoded again and compared
with the picture, so a faulty encoder cannot report a size.

usage: rle_size_den.py [--budget BYTES] file.png...
Exit status 1 if a picture is malformed, a round trip fails, or the greedy total passes
the budget.
"""

import sys

from PIL import Image

sys.path.insert(0, __import__("os").path.dirname(__file__))
from pixcanvas import COLOURS  # noqa: E402

INDEX = {}
for _i, _c in enumerate(COLOURS):
    INDEX.setdefault(_c, _i)


def load_rows(path):
    img = Image.open(path).convert("RGBA")
    w, h = img.size
    px = img.load()
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b, a = px[x, y]
            if a == 0:
                row.append(None)
            elif a == 255 and (r, g, b) in INDEX:
                row.append(INDEX[(r, g, b)])
            else:
                raise ValueError("%s: pixel (%d,%d) = %r is not transparent or a palette colour"
                                 % (path, x, y, (r, g, b, a)))
        rows.append(row)
    return w, h, rows


def encode_greedy(row):
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        if row[i] is None:
            j = i
            while j < n and row[j] is None and j - i < 255:
                j += 1
            out += bytes([0, j - i])
            i = j
            continue
        j = i
        while j < n and row[j] == row[i] and j - i < 255:
            j += 1
        if j - i >= 3:
            out += bytes([2, j - i, row[i]])
            i = j
            continue
        # literal: gather until a transparent pixel or a run of 3 equal pixels starts
        j = i
        while j < n and row[j] is not None and j - i < 255:
            if j + 2 < n and row[j] == row[j + 1] == row[j + 2]:
                break
            j += 1
        if j == i:  # a run of 3 starts right here but was shorter than 3: cannot happen
            j = i + 1
        out += bytes([1, j - i]) + bytes(row[i:j])
        i = j
    return bytes(out)


def encode_best(row):
    """Smallest encoding by dynamic programming over run ends."""
    n = len(row)
    INF = 1 << 30
    cost = [0] + [INF] * n
    back = [None] * (n + 1)
    same_start = 0  # start of the maximal run of equal values ending at i-1
    opaque_start = 0  # start of the maximal opaque span ending at i-1
    for i in range(1, n + 1):
        v = row[i - 1]
        if i == 1 or row[i - 2] != v:
            same_start = i - 1
        if v is None:
            opaque_start = i
        elif i >= 2 and row[i - 2] is None:
            opaque_start = i - 1
        # equal-value run (transparent or repeat): cost is monotone, so start earliest
        j = max(same_start, i - 255)
        c = cost[j] + (2 if v is None else 3)
        if c < cost[i]:
            cost[i], back[i] = c, (j, 0 if v is None else 2)
        if v is not None:
            lo = max(opaque_start, i - 255)
            for j in range(lo, i):
                c = cost[j] + 2 + (i - j)
                if c < cost[i]:
                    cost[i], back[i] = c, (j, 1)
    runs, i = [], n
    while i > 0:
        j, code = back[i]
        runs.append((j, i, code))
        i = j
    out = bytearray()
    for j, i, code in reversed(runs):
        if code == 0:
            out += bytes([0, i - j])
        elif code == 2:
            out += bytes([2, i - j, row[j]])
        else:
            out += bytes([1, i - j]) + bytes(row[j:i])
    return bytes(out)


def decode_row(data, w):
    try:
        return _decode_row(data, w)
    except IndexError:
        raise ValueError("row data ends early")


def _decode_row(data, w):
    row, p = [], 0
    while len(row) < w:
        code, count = data[p], data[p + 1]
        p += 2
        if count == 0 or code not in (0, 1, 2):
            raise ValueError("bad run %d/%d" % (code, count))
        if code == 0:
            row += [None] * count
        elif code == 1:
            row += list(data[p:p + count])
            p += count
        else:
            row += [data[p]] * count
            p += 1
    if len(row) != w or p != len(data):
        raise ValueError("row does not end on the width")
    return row


def picture_sizes(path):
    w, h, rows = load_rows(path)
    if not (1 <= w <= 255 and 1 <= h <= 255):
        raise ValueError("%s: %dx%d does not fit the format (1..255)" % (path, w, h))
    sizes = {}
    for name, enc in (("greedy", encode_greedy), ("best", encode_best)):
        total = 2
        for y, row in enumerate(rows):
            data = enc(row)
            if decode_row(data, w) != row:
                raise ValueError("%s: %s encoding of row %d does not decode back" % (path, name, y))
            total += len(data)
        sizes[name] = total
    return w, h, sizes


def main(argv):
    budget = None
    if len(argv) > 2 and argv[1] == "--budget":
        budget = int(argv[2])
        argv = argv[2:]
    tg = tb = 0
    ok = True
    for path in argv[1:]:
        try:
            w, h, s = picture_sizes(path)
        except ValueError as e:
            print("ERROR", e)
            ok = False
            continue
        tg += s["greedy"]
        tb += s["best"]
        print("%7d %7d  %3dx%-3d %s" % (s["greedy"], s["best"], w, h, path))
    over = "" if budget is None else "  budget %d" % budget
    print("%7d %7d  total (greedy, best)%s" % (tg, tb, over))
    if budget is not None and tg > budget:
        print("OVER BUDGET by %d bytes" % (tg - budget))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
