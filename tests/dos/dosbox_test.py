#!/usr/bin/env python3
"""Runs a DOS program of the build in Debian's DOSBox 0.74, headless, and checks what it did.

DOSBox's own exit status is always 0, so the program's ERRORLEVEL comes out through a batch file
that writes RC.TXT; that batch ends with EXIT, since a batch started from [autoexec] without
CALL never returns there.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

CONF = """[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
captures={captures}
[render]
scaler={scaler}
[cpu]
core=normal
cputype=386
cycles=fixed {cycles}
[mixer]
nosound={nosound}
rate=32000
blocksize=2048
[sblaster]
sbtype={sbtype}
sbbase=220
irq=7
dma={dma}
hdma=5
oplmode={oplmode}
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""

RC_BATCH = """@ECHO OFF
{command}
IF ERRORLEVEL 1 GOTO BAD
ECHO ok>RC.TXT
GOTO END
:BAD
ECHO bad>RC.TXT
:END
EXIT
"""


class DosBox:
    def __init__(self, work):
        self.work = pathlib.Path(work)
        self.drive = self.work / "c"
        self.drive.mkdir(parents=True, exist_ok=True)

    def write_conf(self, sbtype="sb16", cycles=30000, audio=False, captures=None,
                   scaler="normal2x", dma=1):
        conf = self.work / "dosbox.conf"
        conf.write_text(CONF.format(cycles=cycles, nosound="false" if audio else "true",
                                    sbtype=sbtype, oplmode="opl2", drive=self.drive,
                                    captures=captures or self.work, scaler=scaler, dma=dma))
        return conf

    def run(self, batch, sbtype="sb16", timeout=150, dma=1, cycles=30000):
        """A headless run without picture or sound; returns RC.TXT's word."""
        (self.drive / "RUN.BAT").write_text(batch.replace("\n", "\r\n"))
        conf = self.write_conf(sbtype=sbtype, dma=dma, cycles=cycles)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        log = self.work / "dosbox.log"
        with open(log, "w") as out:
            subprocess.run(["dosbox", "-conf", str(conf), "-exit"], env=env, stdout=out,
                           stderr=subprocess.STDOUT, timeout=timeout, check=False,
                           cwd=self.work)
        rc = self.drive / "RC.TXT"
        return rc.read_text().strip() if rc.exists() else None


def case_probe(args, box):
    shutil.copy(args.exe, box.drive / "PROBE.EXE")
    rc = box.run(RC_BATCH.format(command="PROBE.EXE > PROBE.TXT"), timeout=60)
    said = (box.drive / "PROBE.TXT").read_text(errors="replace").strip() \
        if (box.drive / "PROBE.TXT").exists() else "(nothing)"
    print("probe said:", said)
    if rc != "ok" or "all checks passed" not in said:
        print("FAIL: the probe returned", rc)
        return 1
    return 0


def case_show(args, box):
    import dosbox_show as ds
    failures = []
    tool = str(pathlib.Path(args.build) / "tools/pack/dialtone-pack")
    if args.fixture:
        # A sysop's own show: built from its folder and written as an executable by
        # dialtone-pack, as a sysop would.
        args.pack = box.work / "fixture.pack"
        args.exe = box.work / "FIXTURE.EXE"
        for cmd in (["build", args.fixture, "-o", str(args.pack)],
                    ["exe", str(args.pack), str(args.exe)]):
            subprocess.run([tool] + cmd, check=True, stdout=subprocess.DEVNULL)
    rc, shots, dro, audio, wall = ds.run_show(box, args.exe, args.test_aid, args.sbtype,
                                              capture_opl=True)
    print(f"DOSBox ran {wall:.1f} s, {len(shots)} screenshots, return: {rc}")
    if rc != "ok":
        failures.append(f"the run ended with {rc}")
    vpc = ds.vpc_run(args.build, box.work, pack=args.pack)
    events = ds.trace_events(vpc)

    # A screenshot of the talking-head scene is one of the virtual PC's frames of that scene.
    talker = ds.vpc_frames(vpc, ds.pass_time_us(events, 1), ds.pass_time_us(events, 31))
    graphics = [(t, p) for t, p in shots if Image.open(p).size == (320, 200)]
    matched = [t for t, p in graphics
               if any(ds.same_picture(ds.graphics_pixels(Image.open(p)), f) for f in talker)]
    print(f"talking head: {len(matched)} of {len(graphics)} graphics screenshots are frames of "
          f"the scene ({len(talker)} frames there), at {[round(t, 1) for t in matched]} s")
    if not matched:
        failures.append("no screenshot shows a frame of the talking-head scene")

    # The exit screen: the last text-mode screenshot against the virtual PC's last frame.
    frames = [line.split()[0] for line in (vpc / "frames/frames.txt").read_text().splitlines()
              if not line.startswith("#")]
    text = [p for t, p in shots if Image.open(p).size != (320, 200)]
    if not text:
        failures.append("no screenshot of the exit screen")
    else:
        wrong = ds.same_text_screen(Image.open(text[-1]), Image.open(vpc / "frames" / frames[-1]))
        print(f"exit screen: {2000 - 1 - len(wrong)} of 1999 cells match in colour")
        if wrong:
            failures.append(f"the exit screen differs in cells {wrong[:10]}")

    # The text memory at exit holds the pack's exit screen, byte for byte.
    screen = box.drive / "SCREEN.BIN"
    unpacked_screen = None
    if not screen.exists():
        failures.append("TESTAID wrote no SCREEN.BIN")
    else:
        unpacked_screen = screen.read_bytes()

    # The OPL writes, as DOSBox captured them, against the virtual PC's.
    if dro is None:
        failures.append("DOSBox wrote no OPL capture")
    else:
        captured = ds.read_dro(dro)
        expected = ds.as_captured(ds.vpc_opl_writes(events))
        # The closing scene runs at machine speed: from there on the song plays for as long as
        # each machine takes before its tick hook is removed, so the runs are compared up to it.
        closing = ds.pass_time_us(events, 70) / 1000.0
        must = sum(1 for t, _, _ in expected if t < closing)
        n = 0
        while n < min(len(captured), len(expected)) and captured[n][1:] == expected[n][1:]:
            n += 1
        drift = max((abs((captured[i][0] - captured[0][0]) - (expected[i][0] - expected[0][0]))
                     for i in range(min(n, must))), default=0)
        print(f"OPL: {n} writes equal in order ({len(captured)} captured, {len(expected)} from "
              f"the virtual PC, {must} before its closing scene); timing within {drift:.0f} ms")
        if n < must:
            failures.append(f"OPL write {n} differs: {captured[n:n + 3]} vs {expected[n:n + 3]}")
        if drift > 55:
            failures.append(f"OPL writes drift by {drift:.0f} ms, more than a tick")
        final = {}
        for _, r, v in captured:
            final[r] = v
        playing = [r for r in range(0xA0, 0xA9) if final.get(r, 0)] + \
                  [r for r in range(0xB0, 0xB9) if final.get(r, 0)]
        if playing:
            failures.append(f"voices left sounding at exit: {[hex(r) for r in playing]}")

    # The sound: the song (its loudness follows the virtual PC's) and the three clips.
    recording, rate = ds.read_recording(audio)
    ours, our_rate = ds.read_wav_mono(vpc / "sound.wav")
    first, clip2 = ds.pass_time_us(events, 1) / 1e6, ds.pass_time_us(events, 37) / 1e6
    ref = ds.envelope(ours[int(first * our_rate):int(clip2 * our_rate)], our_rate)
    env = ds.envelope(recording, rate)
    best = max((np.corrcoef(env[lag:lag + len(ref)], ref)[0, 1], lag)
               for lag in range(0, len(env) - len(ref)))
    print(f"song: loudness follows the virtual PC's with correlation {best[0]:.2f}")
    if best[0] < 0.7:
        failures.append(f"the recorded song does not follow ours (correlation {best[0]:.2f})")
    unpacked = box.work / "unpacked"
    pack = args.pack or pathlib.Path(args.build) / "src/assets/default.pack"
    subprocess.run([tool, "unpack", str(pack), str(unpacked)], check=True,
                   stdout=subprocess.DEVNULL)
    if unpacked_screen is not None:
        stored = (unpacked / "exit.bin").read_bytes()
        differ = sum(1 for a, b in zip(unpacked_screen, stored) if a != b)
        print(f"text memory at exit: {differ} of 4000 bytes differ from the pack's exit screen")
        if len(unpacked_screen) != 4000 or differ:
            failures.append("the text memory at exit is not the pack's exit screen")
    for n in (1, 2, 3):
        clip, clip_rate = ds.read_wav_mono(unpacked / f"clip{n}.wav")
        score, at = ds.best_match(recording, ds.resample(clip, clip_rate, rate))
        print(f"clip {n}: best correlation {score:.2f} at {at / rate:.1f} s of the recording")
        if score < 0.4:
            failures.append(f"clip {n} is not in the recording (correlation {score:.2f})")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


SCREEN_BATCH = """@ECHO OFF
SHOW.EXE
IF ERRORLEVEL 1 GOTO BAD
TESTAID SCREEN
ECHO ok>RC.TXT
GOTO END
:BAD
ECHO show-failed>RC.TXT
:END
EXIT
"""


def case_dma(args, box):
    """A Sound Blaster jumpered to 8-bit DMA channel 3 while the show's driver uses channel 1:
    the show finds at start-up that its transfers never end, plays without speech and ends by
    itself with return code 0 and the exit screen, within the show's own length and a few
    seconds (DOSBox's start included)."""
    import dosbox_show as ds
    shutil.copy(args.exe, box.drive / "SHOW.EXE")
    shutil.copy(args.test_aid, box.drive / "TESTAID.EXE")
    events = ds.trace_events(ds.vpc_run(args.build, box.work))
    show_s = max(e["t_us"] for e in events) / 1e6
    limit = show_s + 6
    start = time.monotonic()
    try:
        rc = box.run(SCREEN_BATCH, sbtype=args.sbtype, dma=3, timeout=limit + 10)
    except subprocess.TimeoutExpired:
        rc = "still running (killed)"
    wall = time.monotonic() - start
    print(f"DMA 3: DOSBox ran {wall:.1f} s (the show on the virtual PC: {show_s:.1f} s), "
          f"return: {rc}")
    failures = []
    if rc != "ok":
        failures.append(f"the run ended with {rc}")
    if wall > limit:
        failures.append(f"it took {wall:.1f} s, more than {limit:.1f} s")
    unpacked = box.work / "unpacked"
    tool = str(pathlib.Path(args.build) / "tools/pack/dialtone-pack")
    subprocess.run([tool, "unpack", str(pathlib.Path(args.build) / "src/assets/default.pack"),
                    str(unpacked)], check=True, stdout=subprocess.DEVNULL)
    screen = box.drive / "SCREEN.BIN"
    if not screen.exists() or screen.read_bytes() != (unpacked / "exit.bin").read_bytes():
        failures.append("the text memory at exit is not the pack's exit screen")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


MEMORY_BATCH = """@ECHO OFF
MEM > MEM.TXT
TESTAID X
LOADFIX -{hold} SHOW.EXE
IF ERRORLEVEL 1 GOTO LOW
TESTAID KEEP
TESTAID X
SHOW.EXE
IF ERRORLEVEL 255 GOTO REFUSED
ECHO ran-in-too-little-memory>RC.TXT
GOTO END
:REFUSED
ECHO ok>RC.TXT
GOTO END
:LOW
ECHO did-not-run-with-600-KiB-free>RC.TXT
:END
EXIT
"""


def case_memory(args, box):
    """Without a Sound Blaster, with 600 KiB of conventional memory free: the show runs to its
    end (no final wait) and returns 0. Then, with 200 KiB held by a resident program, DOS
    refuses to start it and it never runs."""
    shutil.copy(args.exe, box.drive / "SHOW.EXE")
    shutil.copy(args.test_aid, box.drive / "TESTAID.EXE")
    free_kib = 632  # DOSBox 0.74 with this configuration; checked below
    rc = box.run(MEMORY_BATCH.format(hold=free_kib - 600), sbtype="none")
    mem = (box.drive / "MEM.TXT").read_text(errors="replace")
    print(mem.strip().splitlines()[0] if mem.strip() else "(no MEM output)")
    print("result:", rc)
    if f"{free_kib} Kb free conventional memory" not in mem:
        print(f"FAIL: DOSBox did not start with {free_kib} KiB free, so the run did not have 600")
        return 1
    if rc != "ok":
        print("FAIL:", rc)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["probe", "show", "memory", "dma"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--keep", help="leave the DOSBox folder here")
    parser.add_argument("--test-aid", help="TESTAID.EXE")
    parser.add_argument("--pack", help="the pack the executable was made from (default: ours)")
    parser.add_argument("--sbtype", default="sb16")
    parser.add_argument("--fixture", help="a show folder to build and write as the executable")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="dialtone-dosbox-")
    try:
        box = DosBox(work)
        cases = {"probe": case_probe, "show": case_show, "memory": case_memory, "dma": case_dma}
        return cases[args.case](args, box)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
