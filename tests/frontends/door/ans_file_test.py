#!/usr/bin/python3
"""dialtone-pack ans, judged by ansilove: the file carries a SAUCE record that states its speed,
its bytes keep the show's time at that speed, ansilove renders it without error, and its last
screen is the exit screen, drawn the same as a file of the exit screen alone that this test
writes in its own way.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def sauce_of(data):
    record = data[-128:]
    comments = record[104]
    start = len(data) - 128 - (5 + 64 * comments if comments else 0)
    lines = []
    if comments:
        block = data[start:len(data) - 128]
        check(block[:5] == b"COMNT", "the comments block is marked COMNT")
        lines = [block[5 + 64 * i:5 + 64 * (i + 1)].decode("cp437").rstrip()
                 for i in range(comments)]
    return record, lines, start


def exit_screen_alone(cells):
    """The 80 x 25 cells as ANSI of the simplest kind: each row placed, each cell coloured."""
    out = bytearray(b"\x1b[0m\x1b[2J")
    for row in range(25):
        out += b"\x1b[%d;1H" % (row + 1)
        for col in range(80):
            if row == 24 and col == 79:
                break
            ch, attr = cells[(row * 80 + col) * 2], cells[(row * 80 + col) * 2 + 1]
            codes = ["0"] + (["1"] if attr & 8 else []) + (["5"] if attr & 0x80 else [])
            codes += [str(30 + PC_TO_ANSI[attr & 7]), str(40 + PC_TO_ANSI[(attr >> 4) & 7])]
            out += b"\x1b[" + ";".join(codes).encode() + b"m" + bytes([ch or 32])
    return bytes(out) + b"\x1b[0m"


def render(ansilove, path, png):
    run = subprocess.run([ansilove, "-o", png, path], capture_output=True, text=True)
    check(run.returncode == 0 and os.path.exists(png),
          f"ansilove renders {os.path.basename(path)} ({run.returncode})")
    return Image.open(png).convert("RGB") if os.path.exists(png) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--pack-tool", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--ansilove", default=shutil.which("ansilove"))
    args = parser.parse_args()
    if not args.ansilove:
        print("ansilove is not installed (scripts/install-deps.sh)")
        sys.exit(77)
    folder = tempfile.mkdtemp(prefix="dialtone-ans-")
    try:
        ans = os.path.join(folder, "show.ans")
        baud = 57600
        subprocess.run([args.pack_tool, "ans", "--baud", str(baud), args.pack, ans], check=True)
        data = open(ans, "rb").read()
        record, comments, end_of_data = sauce_of(data)
        check(record[:7] == b"SAUCE00", "the file ends in a SAUCE record")
        size = int.from_bytes(record[90:94], "little")
        body = data[:size]
        check(data[size] == 0x1A and size + 1 == end_of_data,
              "its file size is the ANSI data's, the end-of-file mark after it")
        check(record[94] == 1 and record[95] == 1 and record[96:100] == bytes([80, 0, 25, 0]),
              "character data, ANSi, 80 x 25")
        said = " ".join(comments)
        check(f"{baud} bps" in said, f"the comments state the speed: {said!r}")
        check(0x1A not in body and 0xFF not in body, "no end-of-file mark or 255 inside the data")
        seconds = float(said.split(" seconds")[0].split()[-1])
        # The show's bytes at that speed, the last screen on top: a viewer at that speed keeps
        # the show's time.
        rate = baud / 10
        check(rate * seconds * 0.97 <= len(body) <= rate * seconds + 16000,
              f"{len(body)} bytes for {seconds} s at {baud} bps")
        unpacked = os.path.join(folder, "unpacked")
        subprocess.run([args.pack_tool, "unpack", args.pack, unpacked], check=True,
                       stdout=subprocess.DEVNULL)
        cells = open(os.path.join(unpacked, "exit.bin"), "rb").read()
        # The exit screen alone, with the same SAUCE record (the same font and spacing).
        alone = os.path.join(folder, "alone.ans")
        open(alone, "wb").write(exit_screen_alone(cells) + data[size:])
        whole = render(args.ansilove, ans, os.path.join(folder, "show.png"))
        reference = render(args.ansilove, alone, os.path.join(folder, "alone.png"))
        if whole and reference:
            check(whole.size == reference.size, f"both pictures are {reference.size}")
            same = whole.size == reference.size and ImageChops.difference(
                whole, reference).getbbox() is None
            check(same, "the file's last screen is the exit screen, pixel for pixel")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
