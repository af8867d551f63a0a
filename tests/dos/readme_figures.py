#!/usr/bin/env python3
"""The README's size and memory need of NIGHTOWL.EXE are those of the executable the build makes.

Writes the default pack's executable again with `dialtone-pack exe`, takes the two figures it
reports, checks that the built NIGHTOWL.EXE is that same file and that the README states both.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile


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

    readme = pathlib.Path(a.readme).read_text()
    want = f"`NIGHTOWL.EXE` is {size:,} bytes and needs **{kib} KiB of conventional memory**"
    if want not in " ".join(readme.split()):
        stated = re.search(r"`NIGHTOWL.EXE` is [\d,]+ bytes and needs \*\*\d+ KiB", readme)
        sys.exit(f"{a.readme} says {stated.group(0) if stated else 'nothing'}; "
                 f"the build makes {size:,} bytes needing {kib} KiB")
    print(f"NIGHTOWL.EXE: {size:,} bytes, {kib} KiB, as the README says")


if __name__ == "__main__":
    main()
