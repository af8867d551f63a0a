#!/usr/bin/env python3
"""Draws the show's exit screen and writes it as exit.ans (80 x 25, CP437, with a SAUCE record).

exit.ans is the source the pack is built from and can be edited in any ANSI editor; this script
is how its first version was drawn (the logo and the owl as half-block pixels, the board's facts
in a box). Rows 23 and 24 stay empty: the DOS prompt appears there when the show has ended.

    make_exit.py [out.ans]
"""
import os
import sys

COLS, ROWS = 80, 25
BLANK = (0x20, 0x07)

# PC attribute colours
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

screen = [[BLANK] * COLS for _ in range(ROWS)]


def put(row, col, text, fg, bg=BLACK):
    """Writes CP437 text (a str of code points below 256, or bytes) at row, col."""
    for i, ch in enumerate(text.encode("cp437") if isinstance(text, str) else text):
        if 0 <= col + i < COLS:
            screen[row][col + i] = (ch, (bg << 4) | fg)


def centre(row, text, fg, bg=BLACK):
    put(row, (COLS - len(text)) // 2, text, fg, bg)


# Pixels two to a cell, top and bottom half. A cell can show two colours only when one of them
# is a dark one (0-7), which then is the background.
pixels = {}


def plot(x, y, colour):
    pixels[(x, y)] = colour


def render_pixels():
    cells = {}
    for (x, y) in pixels:
        cells.setdefault((x, y // 2), None)
    for (x, row) in cells:
        top = pixels.get((x, row * 2))
        bottom = pixels.get((x, row * 2 + 1))
        if top is not None and top == bottom:
            screen[row][x] = (0xDB, top) if top else (0x20, 0x00)
        elif bottom is None or (top is not None and bottom < 8):
            screen[row][x] = (0xDF, ((bottom or 0) << 4) | top)  # upper half block
        elif top is None or top < 8:
            screen[row][x] = (0xDC, ((top or 0) << 4) | bottom)  # lower half block
        else:
            raise ValueError("two bright colours in one cell at %d,%d" % (x, row))


FONT = {
    "N": ["##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##", "##...##"],
    "I": ["####", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", "####"],
    "G": [".#####.", "##...##", "##.....", "##.....", "##..###", "##...##", "##...##", ".#####."],
    "H": ["##...##", "##...##", "##...##", "#######", "#######", "##...##", "##...##", "##...##"],
    "T": ["########", "########", "...##...", "...##...", "...##...", "...##...", "...##...",
          "...##..."],
    "O": [".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."],
    "W": ["##...##", "##...##", "##...##", "##.#.##", "##.#.##", "#######", "###.###", "##...##"],
    "L": ["##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######"],
    " ": ["..."] * 8,
}
# Colour of each pixel row of the logo: moonlight at the top, deep blue at the foot.
LOGO_RAMP = [WHITE, WHITE, LCYAN, LCYAN, LCYAN, CYAN, CYAN, BLUE]


def logo(x0, y0, word):
    x = x0
    for letter in word:
        glyph = FONT[letter]
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == "#":
                    plot(x + gx, y0 + gy, LOGO_RAMP[gy])
        x += len(glyph[0]) + 1
    return x


# The mascot: an owl on a leafy branch, 12 x 10 pixels. Letters are colours.
OWL = [
    ".b........b.",
    ".bb......bb.",
    ".bbbbbbbbbb.",
    "bwwwbbbbwwwb",
    "bwkwbyybwkwb",
    "bwwwbyybwwwb",
    ".bbbbyybbbb.",
    ".bBbBbbBbBb.",
    "..bBbBBbBb..",
    "ggggyggygggg",
]
OWL_COLOURS = {"b": BROWN, "B": YELLOW, "w": WHITE, "k": BLACK, "y": YELLOW, "g": GREEN}


def owl(x0, y0):
    for y, line in enumerate(OWL):
        for x, c in enumerate(line):
            if c != ".":
                plot(x0 + x, y0 + y, OWL_COLOURS[c])


# Row 0: the night sky, with a moon on the left.
for col, ch, fg in [(2, "\u2219", DARK), (9, "*", WHITE), (17, "\u00b7", GREY),
                    (26, "\u2219", DARK), (33, "\u00b7", WHITE), (41, "*", DARK),
                    (47, "\u2219", GREY), (55, "\u00b7", DARK), (60, "*", GREY)]:
    put(0, col, ch, fg)

owl(67, 0)
end = logo(1, 2, "NIGHT OWL")  # pixel rows 2-9: text rows 1-4
render_pixels()

# Row 5: the badge and the motto.
put(5, 1, "\u2591\u2592\u2593", BLUE)
put(5, 4, " B B S ", BLACK, CYAN)
put(5, 11, "\u2593\u2592\u2591", BLUE)
put(5, 16, "\u2500" * 4, DARK)
put(5, 21, "open all night, every night", YELLOW)
put(5, 49, "\u2500" * 4, DARK)
put(5, 54, "est. 1989", DARK)

# Rows 7-15: the board's facts in a box.
LEFT, RIGHT = 3, 76
put(7, LEFT, "\u2554" + "\u2550" * (RIGHT - LEFT - 1) + "\u2557", LBLUE)
title = " THE NIGHT OWL BBS "
put(7, (COLS - len(title)) // 2, title, WHITE, BLUE)
for row in range(8, 15):
    put(row, LEFT, "\u2551", LBLUE)
    put(row, RIGHT, "\u2551", LBLUE)
put(15, LEFT, "\u255a" + "\u2550" * (RIGHT - LEFT - 1) + "\u255d", LBLUE)


def fact(row, col, label, value, colour=WHITE, width=12):
    put(row, col, label, CYAN)
    put(row, col + len(label), " " + "\u00b7" * (width - len(label) - 2) + " ", DARK)
    put(row, col + width, value, colour)


fact(8, 6, "Sysop", "Wes Harlan")
fact(8, 42, "Co-sysop", "Dee")
fact(9, 6, "Phone", "(555) 013-2400", YELLOW)
fact(9, 42, "Hours", "24 hours, every night")
fact(10, 6, "Speeds", "300 to 14,400 baud, 8N1")
fact(10, 42, "Nodes", "two nodes")
fact(11, 6, "Files", "850 MB of files")
fact(11, 42, "FidoNet", "1:234/56", LGREEN)
fact(12, 6, "Doors", "door games")
fact(12, 42, "Echoes", "message echoes")
put(14, 6, "\u0010", LRED)
put(14, 8, "New callers welcome \u2500 log in as NEW and say hello to the owl!", GREY)

# Rows 17-19: credits.
centre(17, "\u2500\u2500\u2500\u2500  credits  \u2500\u2500\u2500\u2500", DARK)
put(18, 10, "pictures & ANSI", CYAN)
put(18, 26, "Dee", WHITE)
put(18, 44, "music & voice", CYAN)
put(18, 58, "Wes Harlan", WHITE)
centre(19, "made at the Night Owl, for the callers who keep it awake", GREY)

# Rows 21-22: the closing band, the call to action and the number again.
put(21, 0, "\u2584" * COLS, BLUE)
line = " Call now: (555) 013-2400 \u2500 we're up when you are "
put(22, 0, " " * COLS, WHITE, BLUE)
put(22, (COLS - len(line)) // 2, line, YELLOW, BLUE)


def ansi_bytes():
    """The screen as ANSI: colours by SGR, rows ended by CR LF unless they fill all 80 columns
    (the console wraps those by itself); trailing default blanks are not written."""
    order = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour number
    out = bytearray(b"\x1b[0m")
    current = 0x07
    last_row = max(r for r in range(ROWS) if any(c != BLANK for c in screen[r]))
    for r in range(last_row + 1):
        cells = screen[r]
        last = max([i for i, c in enumerate(cells) if c != BLANK], default=-1)
        for ch, attr in cells[:last + 1]:
            if attr != current:
                sgr = "0"
                if attr & 0x08:
                    sgr += ";1"
                if attr & 0x80:
                    sgr += ";5"
                sgr += ";3%d;4%d" % (order[attr & 7], order[(attr >> 4) & 7])
                out += ("\x1b[" + sgr + "m").encode()
                current = attr
            out.append(ch)
        if last < COLS - 1 and r < last_row:
            out += b"\r\n"
    out += b"\x1b[0m"
    return bytes(out)


def sauce(size, title, author, group):
    def field(text, n):
        return text.encode("cp437")[:n].ljust(n, b" ")
    rec = b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + b"19910615"
    rec += size.to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little")
    rec += (25).to_bytes(2, "little") + bytes(4) + bytes([0, 0]) + b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return rec


body = ansi_bytes()
path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "exit.ans")
with open(path, "wb") as f:
    f.write(body + b"\x1a" + sauce(len(body), "The Night Owl BBS", "Dee", "The Night Owl"))
