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

CONF = """[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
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
dma=1
hdma=5
oplmode={oplmode}
[speaker]
pcspeaker=false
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

    def run(self, batch, sbtype="sb16", cycles=30000, audio=None, timeout=150, env_extra=None):
        (self.drive / "RUN.BAT").write_text(batch.replace("\n", "\r\n"))
        conf = self.work / "dosbox.conf"
        conf.write_text(CONF.format(cycles=cycles, nosound="false" if audio else "true",
                                    sbtype=sbtype, oplmode="opl2", drive=self.drive))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        if audio:
            # The disk driver writes one mixer block (2048 frames at 32 kHz, 64 ms) per wait.
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=str(audio),
                       SDL_DISKAUDIODELAY="64")
        else:
            env["SDL_AUDIODRIVER"] = "dummy"
        if env_extra:
            env.update(env_extra)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["probe"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--keep", help="leave the DOSBox folder here")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="dialtone-dosbox-")
    try:
        box = DosBox(work)
        return {"probe": case_probe}[args.case](args, box)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
