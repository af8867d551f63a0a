#!/usr/bin/python3
"""The show's pace in DOSBox: seconds per picture pass at given fixed cycle counts.

Runs the executable in DOSBox 0.74 (headless, an SB16 at 220/7/1, OPL2) once per cycle count,
with PASSLOG.COM resident: it records the BIOS tick count at every "is a key waiting?" call,
which the show's main loop makes once after every pass. Prints, per cycle count, the mean time
of the talking-head, walking and animation passes (3 to 69 but 62, which holds the sprite
interlude; pass 70 is the closing scene), how many of them took 2, 3 or more ticks, the closing
scene's length (it runs at machine speed) and DOSBox's wall time. On the virtual PC's 386DX-33
profile every such pass takes 2 ticks (0.110 s).

    bench/dos/dosbox_pace.py build/NIGHTOWL.EXE 3000 8000 20000
"""
import argparse
import collections
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "dos"))
import dosbox_test  # noqa: E402

TICK_S = 65536 / 1193182
BATCH = """@ECHO OFF
PASSLOG
SHOW.EXE
PASSLOG D
ECHO ok>RC.TXT
EXIT
"""


def pace(exe, cycles, passlog):
    work = tempfile.mkdtemp(prefix="dialtone-pace-")
    try:
        box = dosbox_test.DosBox(work)
        shutil.copy(exe, box.drive / "SHOW.EXE")
        shutil.copy(passlog, box.drive / "PASSLOG.COM")
        start = time.monotonic()
        rc = box.run(BATCH, cycles=cycles, timeout=300)
        wall = time.monotonic() - start
        log = box.drive / "PASSES.BIN"
        if rc != "ok" or not log.exists():
            sys.exit(f"{cycles} cycles: the run did not finish ({rc})")
        data = log.read_bytes()
        ticks = [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]
        if len(ticks) < 70:
            sys.exit(f"{cycles} cycles: only {len(ticks)} passes were logged")
        # ticks[k] ends pass k + 1, so pass n lasts from ticks[n - 2] to ticks[n - 1].
        steps = [(ticks[n - 1] - ticks[n - 2]) & 0xFFFF for n in range(3, 70) if n != 62]
        closing = ((ticks[69] - ticks[68]) & 0xFFFF) * TICK_S
        return sum(steps) / len(steps) * TICK_S, collections.Counter(steps), closing, wall
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("exe")
    ap.add_argument("cycles", type=int, nargs="+")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        passlog = pathlib.Path(tmp) / "PASSLOG.COM"
        subprocess.run(["nasm", "-f", "bin", "-o", str(passlog), str(HERE / "pass_log.asm")],
                       check=True)
        for cycles in a.cycles:
            per_pass, counts, closing, wall = pace(a.exe, cycles, passlog)
            spread = ", ".join(f"{n} of {t} ticks" for t, n in sorted(counts.items()))
            print(f"cycles={cycles}: {per_pass:.3f} s per pass ({spread}); the closing scene "
                  f"{closing:.2f} s; DOSBox ran {wall:.1f} s")


if __name__ == "__main__":
    main()
