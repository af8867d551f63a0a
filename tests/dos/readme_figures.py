#!/usr/bin/env python3
"""The README's size and memory need of NIGHTOWL.EXE are those of the executable the build makes.

Writes the default pack's executable again with `dialtone-pack exe`, takes the two figures it
reports, checks that the built NIGHTOWL.EXE is that same file, that the memory need is the one
DOS reckons from the file's header, and that the README states both.

DOS sizes the program's block from the header before it loads anything: the PSP (16
paragraphs), the load image as the file's 512-byte pages less the header (a last page only partly
used counts whole) and the header's minimum allocation. A free block one paragraph smaller is
refused.
"""
import argparse
import pathlib
import re
import struct
import subprocess
import sys
import tempfile


def dos_need_paragraphs(exe):
    """The paragraphs DOS wants free to start the program, from its MZ header."""
    head = exe[:12]
    if head[:2] != b"MZ":
        sys.exit("not an MZ executable")
    _, pages, _, header_paragraphs, min_extra = struct.unpack("<HHHHH", head[2:12])
    return 16 + pages * 32 - header_paragraphs + min_extra


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack-tool", required=True)
    ap.add_argument("--pack", required=True)
    ap.add_argument("--exe", required=True, help="the built NIGHTOWL.EXE")
    ap.add_argument("--readme", required=True)
    a = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "AGAIN.EXE"
        run = subprocess.run([a.pack_tool, "exe", a.pack, str(out)], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"dialtone-pack exe failed: {run.stderr.strip()}")
        said = re.search(r": (\d+) bytes; it needs (\d+) KiB", run.stdout)
        if not said:
            sys.exit(f"dialtone-pack exe did not report its figures: {run.stdout!r}")
        size, kib = int(said.group(1)), int(said.group(2))
        if out.stat().st_size != size:
            sys.exit(f"dialtone-pack exe reported {size} bytes but wrote {out.stat().st_size}")
        if out.read_bytes() != pathlib.Path(a.exe).read_bytes():
            sys.exit(f"{a.exe} is not the executable the default pack makes now (rebuild it)")
        need = dos_need_paragraphs(out.read_bytes())
        if kib != (need * 16 + 1023) // 1024:
            sys.exit(f"dialtone-pack exe reported {kib} KiB, but DOS wants {need} paragraphs "
                     f"({need * 16} bytes) free to start it")

    readme = pathlib.Path(a.readme).read_text()
    want = f"`NIGHTOWL.EXE` is {size:,} bytes and needs **{kib} KiB of conventional memory**"
    if want not in " ".join(readme.split()):
        stated = re.search(r"`NIGHTOWL.EXE` is [\d,]+ bytes and needs \*\*\d+ KiB", readme)
        sys.exit(f"{a.readme} says {stated.group(0) if stated else 'nothing'}; "
                 f"the build makes {size:,} bytes needing {kib} KiB")
    print(f"NIGHTOWL.EXE: {size:,} bytes, {kib} KiB ({need} paragraphs), as the README says")


if __name__ == "__main__":
    main()
