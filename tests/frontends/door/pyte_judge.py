#!/usr/bin/python3
"""A terminal emulator (pyte) as the judge of the door's bytes.

Reads the door's output decoded from CP437 into an 80 x 25 pyte screen. At each moment given
(a byte offset and the native 320 x 200 frame of that moment, as PPM), samples every cell's
colours back to 320 x 200 and compares them with the frame: the mean colour distance per pixel
(Euclidean, 8-bit RGB), against the best any choice of the same cells could do. At the end, the
screen must equal the exit screen cell for cell, the cursor at its row, the colours reset.
"""
import argparse
import sys

import numpy as np
import pyte

# The PC's 16 text colours as a BBS terminal draws them.
TEXT_COLOURS = np.array([
    [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
    [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
    [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
    [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
], dtype=np.float64)
# pyte's colour names, by the PC's colour number.
PC_OF_NAME = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5,
              "brown": 6, "white": 7}
# The share of foreground in each block character's rows: (top half, bottom half).
BLOCKS = {" ": (0, 0), "\u2588": (1, 1), "\u2580": (1, 0), "\u2584": (0, 1),
          "\u2591": (.25, .25), "\u2592": (.5, .5), "\u2593": (.75, .75)}
# CP437's glyphs of the control range, as a BBS terminal draws those it does not act on.
CONTROL_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
ACTED_ON = {0x0A, 0x0D, 0x1B}


def cp437(data):
    table = bytes(range(256)).decode("cp437")
    glyphs = [c if i >= 0x20 or i == 0 or i in ACTED_ON else CONTROL_GLYPHS[i - 1]
              for i, c in enumerate(table)]
    glyphs[0x7F] = "\u2302"
    return "".join(glyphs[b] for b in data)


def screen_after(text):
    screen = pyte.Screen(80, 25)
    pyte.Stream(screen).feed(text)
    return screen


def colours(char):
    fg = 7 if char.fg == "default" else PC_OF_NAME[char.fg]
    bg = 0 if char.bg == "default" else PC_OF_NAME[char.bg]
    if char.bold:
        fg |= 8
    if char.reverse:
        fg, bg = bg, fg
    return fg, bg


def sampled(screen):
    """Every cell drawn back as its 4 x 8 pixels."""
    image = np.zeros((200, 320, 3))
    for row in range(25):
        for col in range(80):
            char = screen.buffer[row][col]
            fg, bg = colours(char)
            top, bottom = BLOCKS.get(char.data, (0, 0))
            for half, share in ((0, top), (1, bottom)):
                colour = TEXT_COLOURS[fg] * share + TEXT_COLOURS[bg] * (1 - share)
                image[row * 8 + half * 4:row * 8 + half * 4 + 4, col * 4:col * 4 + 4] = colour
    return image


def best_cells(frame):
    """The least mean distance of any way of drawing each cell with the same characters."""
    cells = frame.reshape(25, 8, 80, 4, 3).transpose(0, 2, 1, 3, 4).reshape(2000, 8, 4, 3)
    best = np.full(2000, np.inf)
    for top, bottom in set(BLOCKS.values()):
        for fg in range(16):
            for bg in range(8):
                layout = np.empty((8, 4, 3))
                layout[:4] = TEXT_COLOURS[fg] * top + TEXT_COLOURS[bg] * (1 - top)
                layout[4:] = TEXT_COLOURS[fg] * bottom + TEXT_COLOURS[bg] * (1 - bottom)
                d = np.sqrt(((cells - layout) ** 2).sum(axis=3)).mean(axis=(1, 2))
                best = np.minimum(best, d)
    return best.mean()


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    header = b"P6\n320 200\n255\n"
    if not data.startswith(header) or len(data) != len(header) + 320 * 200 * 3:
        raise SystemExit(f"{path}: not a 320x200 PPM as the test writes them")
    pixels = np.frombuffer(data[len(header):], dtype=np.uint8)
    return pixels.reshape(200, 320, 3).astype(np.float64)


def judge_moments(data, moments, tolerance):
    ok = True
    for line in open(moments):
        offset, seconds, path = line.split()
        frame = read_ppm(path)
        door = np.sqrt(((sampled(screen_after(cp437(data[:int(offset)]))) - frame) ** 2)
                       .sum(axis=2)).mean()
        best = best_cells(frame)
        print(f"at {float(seconds):6.2f} s: mean colour distance {door:6.2f} per pixel, "
              f"the best 16 colours can do {best:6.2f} (x{door / max(best, 1e-9):.3f})")
        if door > best * tolerance + 0.5:
            print(f"  too far: over {tolerance} times the best")
            ok = False
    return ok


def judge_exit_screen(data, exit_path, cursor_row):
    screen = screen_after(cp437(data))
    cells = open(exit_path, "rb").read()
    wrong = []
    for i in range(2000 - 1):  # the bottom right cell is never written
        row, col = divmod(i, 80)
        char = screen.buffer[row][col]
        want_char = cp437(bytes([cells[i * 2]]))
        attribute = cells[i * 2 + 1]
        fg, bg = colours(char)
        blank = want_char in (" ", "\x00", "\u00a0")
        if blank:
            same = char.data == " " and bg == (attribute >> 4) & 7
        else:
            same = char.data == want_char and (fg, bg) == (attribute & 15, (attribute >> 4) & 7)
        if not same:
            wrong.append(f"row {row} column {col}: {char} for {want_char!r} {attribute:#04x}")
    for w in wrong[:10]:
        print("exit screen differs at", w)
    cursor = screen.cursor
    reset = cursor.attrs.fg == "default" and cursor.attrs.bg == "default" and not cursor.attrs.bold
    print(f"exit screen: {2000 - 1 - len(wrong)} of 1999 cells equal; cursor at row {cursor.y} "
          f"column {cursor.x}; colours {'reset' if reset else 'left set'}")
    return not wrong and cursor.y == cursor_row and cursor.x == 0 and reset


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bytes", required=True)
    parser.add_argument("--moments", required=True)
    parser.add_argument("--exit-screen", required=True)
    parser.add_argument("--cursor-row", type=int, required=True)
    parser.add_argument("--tolerance", type=float, default=1.03)
    args = parser.parse_args()
    data = open(args.bytes, "rb").read()
    ok = judge_moments(data, args.moments, args.tolerance)
    ok = judge_exit_screen(data, args.exit_screen, args.cursor_row) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
