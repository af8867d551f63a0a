"""The show's runs in DOSBox, compared with the virtual PC's run of the same pack.

A run happens under Xvfb, so that the DOSBox window can be photographed and sent DOSBox's raw
OPL capture key (Ctrl+Alt+F7); the mixed sound goes to a file through SDL's disk driver.
"""
import json
import os
import pathlib
import struct
import subprocess
import time

import numpy as np
from PIL import Image

SHOW_BATCH = """@ECHO OFF
TESTAID WAIT
{exe}
IF ERRORLEVEL 1 GOTO BAD
TESTAID SCREEN
TESTAID CURSOR
IF ERRORLEVEL 24 GOTO ROW
IF ERRORLEVEL 23 GOTO OK
:ROW
ECHO cursor-not-at-row-23>RC.TXT
GOTO END
:OK
ECHO ok>RC.TXT
GOTO END
:BAD
ECHO show-failed>RC.TXT
:END
EXIT
"""


class Xvfb:
    """An X server of our own; it picks a free display number itself (-displayfd), so that
    runs beside other tests never share one."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def run_show(box, exe, test_aid, sbtype, capture_opl, timeout=120):
    """Runs the show once; returns (rc, screenshots [(seconds, path)], dro path or None,
    audio path, wall seconds)."""
    import shutil
    shutil.copy(exe, box.drive / "SHOW.EXE")
    shutil.copy(test_aid, box.drive / "TESTAID.EXE")
    (box.drive / "RUN.BAT").write_text(SHOW_BATCH.format(exe="SHOW.EXE").replace("\n", "\r\n"))
    captures = box.work / "capture"
    captures.mkdir(exist_ok=True)
    shots = box.work / "shots"
    shots.mkdir(exist_ok=True)
    audio = box.work / "audio.raw"
    conf = box.write_conf(sbtype=sbtype, audio=True, captures=captures, scaler="none")
    with Xvfb() as x:
        env = dict(os.environ, DISPLAY=x.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=str(audio), SDL_DISKAUDIODELAY="64")
        log = open(box.work / "dosbox.log", "w")
        start = time.monotonic()
        dosbox = subprocess.Popen(["dosbox", "-conf", str(conf), "-exit"], env=env, stdout=log,
                                  stderr=subprocess.STDOUT, cwd=box.work)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "DOSBox"], env=env,
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        if capture_opl:
            # TESTAID WAIT gives two seconds before the show; the capture starts with the
            # first note played.
            time.sleep(0.6)
            subprocess.run(["xdotool", "key", "--window", window, "ctrl+alt+F7"], env=env,
                           check=False)
            # DOSBox's own recording of its mixer, in the machine's time.
            subprocess.run(["xdotool", "key", "--window", window, "ctrl+F6"], env=env,
                           check=False)
        taken = []
        while dosbox.poll() is None and time.monotonic() - start < timeout:
            path = shots / f"shot_{len(taken):04d}.png"
            try:
                # A window that closes meanwhile can leave import waiting for ever.
                subprocess.run(["import", "-window", window, str(path)], env=env, timeout=5,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            except subprocess.TimeoutExpired:
                pass
            if path.exists():
                taken.append((time.monotonic() - start, path))
            time.sleep(0.1)
        if dosbox.poll() is None:
            dosbox.kill()
        dosbox.wait()
        wall = time.monotonic() - start
        log.close()
    rc_file = box.drive / "RC.TXT"
    rc = rc_file.read_text().strip() if rc_file.exists() else None
    dros = sorted(captures.glob("*.dro"))
    # DOSBox's wave capture follows the machine's time even when the host falls behind; the
    # disk driver's file follows the wall clock.
    waves = sorted(captures.glob("*.wav"))
    return rc, taken, (dros[0] if dros else None), (waves[0] if waves else audio), wall


def vpc_run(build, work, pack=None, no_sb=False):
    """The virtual PC's run: its trace, its frames and its sound."""
    build = pathlib.Path(build).resolve()
    out = pathlib.Path(work) / "vpc"
    out.mkdir(exist_ok=True)
    cmd = [str(pathlib.Path(build) / "src/app/dialtone"), "--headless", "--trace",
           str(out / "trace.jsonl"), "--frames", str(out / "frames"), "--wav",
           str(out / "sound.wav"), "--clock", "12:00:00.00"]
    if pack:
        cmd += ["--pack", str(pathlib.Path(pack).resolve())]
    if no_sb:
        cmd += ["--no-sb"]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, cwd=out)
    return out


def trace_events(vpc):
    with open(vpc / "trace.jsonl") as f:
        return [json.loads(line) for line in f]


def pass_time_us(events, number):
    for e in events:
        if e["ev"] == "mark" and e["name"] == "pass" and e["value"] == number:
            return e["t_us"]
    raise ValueError(f"no pass {number} in the trace")


def vpc_frames(vpc, t_from_us, t_to_us):
    """The virtual PC's frames presented between two times, as 320x200 pictures."""
    frames = []
    for line in (vpc / "frames" / "frames.txt").read_text().splitlines():
        if line.startswith("#"):
            continue
        name, _, t = line.split()
        if t_from_us <= int(t) < t_to_us:
            frames.append(graphics_pixels(Image.open(vpc / "frames" / name)))
    return frames


def graphics_pixels(image):
    """A mode-13h picture as a 200x320x3 array, from DOSBox's 320x200 or our 720x400."""
    a = np.asarray(image.convert("RGB"), dtype=np.int16)
    if a.shape[:2] == (200, 320):
        return a
    xs = (np.arange(320) * a.shape[1] // 320 + 1).clip(0, a.shape[1] - 1)
    ys = (np.arange(200) * a.shape[0] // 200).clip(0, a.shape[0] - 1)
    return a[ys][:, xs]


def same_picture(a, b, tolerance=4):
    """True when at most 0.1 % of the pixels differ by more than the colour tolerance (DAC
    values widened from 6 to 8 bits in two ways)."""
    if a.shape != b.shape:
        return False
    bad = (np.abs(a - b) > tolerance).any(axis=2)
    return bad.mean() <= 0.001


def text_cells(image):
    """Per cell of an 80x25 text screen: the colours in its first 8 pixel columns (one for a
    blank or full cell, two with a glyph). Works for 8- and 9-pixel-wide character cells."""
    a = np.asarray(image.convert("RGB"), dtype=np.int32)
    h, w = a.shape[:2]
    cw, ch = w // 80, h // 25
    keys = (a[..., 0] << 16) | (a[..., 1] << 8) | a[..., 2]
    return [[set(np.unique(keys[r * ch:(r + 1) * ch, c * cw:c * cw + 8]).tolist())
             for c in range(80)] for r in range(25)]


def near_colour(a, b, tolerance=8):
    return all(abs(((a >> s) & 255) - ((b >> s) & 255)) <= tolerance for s in (16, 8, 0))


def same_colours(a, b):
    return all(any(near_colour(x, y) for y in b) for x in a) and \
        all(any(near_colour(x, y) for x in a) for y in b)


def same_text_screen(a, b, skip=((23, 0),)):
    """Cell by cell, the same colours: the character and its attribute show there, though the
    two fonts draw glyphs differently. The cursor's cell is left out (it blinks)."""
    ca, cb = text_cells(a), text_cells(b)
    return [(r, c) for r in range(25) for c in range(80)
            if (r, c) not in skip and not same_colours(ca[r][c], cb[r][c])]


# ---------------------------------------------------------------------------------------------
# OPL


def read_dro(path):
    """DOSBox's raw OPL capture (version 2): [(ms, register, value)] of the first chip, after
    the register dump DOSBox writes when the capture begins."""
    d = pathlib.Path(path).read_bytes()
    if d[:8] != b"DBRAWOPL" or struct.unpack("<HH", d[8:12]) != (2, 0):
        raise ValueError(f"{path}: not a version 2.0 raw OPL capture")
    pairs, _ = struct.unpack("<II", d[12:20])
    short_delay, long_delay, map_length = d[23], d[24], d[25]
    codemap = d[26:26 + map_length]
    p, t, writes = 26 + map_length, 0, []
    for _ in range(pairs):
        code, value = d[p], d[p + 1]
        p += 2
        if code == short_delay:
            t += value + 1
        elif code == long_delay:
            t += (value + 1) << 8
        else:
            writes.append((t, code >> 7, codemap[code & 0x7F], value))
    # The dump at the start lists the registers' values in register order, both banks
    # interleaved (the second bank's values are whatever it held), and the capture starts with
    # the first note: the show's own writes begin at the first key-on of the first bank.
    first = next((i for i, (_, chip, r, v) in enumerate(writes)
                  if chip == 0 and key_on(r, v)), len(writes))
    return [(t, r, v) for t, chip, r, v in writes[first:] if chip == 0]


def key_on(register, value):
    return (0xB0 <= register <= 0xB8 and value & 0x20) or (register == 0xBD and value & 0x1F)


def vpc_opl_writes(events):
    """The virtual PC's writes to 0x388/0x389 as [(ms, register, value)]."""
    writes, register = [], None
    for e in events:
        if e["ev"] == "port_out" and e["port"] == 0x388:
            register = e["value"]
        elif e["ev"] == "port_out" and e["port"] == 0x389 and register is not None:
            writes.append((e["t_us"] / 1000.0, register, e["value"]))
    return writes


def as_captured(writes):
    """What DOSBox's capture keeps of a write sequence: from the first key-on on (the capture
    starts with the first note played), only writes that change the register's value."""
    cache, kept, started = [0] * 256, [], False
    for t, r, v in writes:
        started = started or key_on(r, v)
        if started and cache[r] != v:
            kept.append((t, r, v))
        cache[r] = v
    return kept


# ---------------------------------------------------------------------------------------------
# Sound


def read_recording(path, rate_hz=32000):
    if str(path).endswith(".wav"):
        return read_wav_mono(path)
    raw = np.frombuffer(pathlib.Path(path).read_bytes(), dtype="<i2")
    stereo = raw[: len(raw) // 2 * 2].reshape(-1, 2).astype(np.float64)
    return stereo.mean(axis=1), rate_hz


def read_wav_mono(path):
    import wave
    with wave.open(str(path)) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if width == 1:
        x = np.frombuffer(data, dtype=np.uint8).astype(np.float64) - 128
    else:
        x = np.frombuffer(data, dtype="<i2").astype(np.float64)
    return x.reshape(-1, channels).mean(axis=1), rate


def resample(x, rate_from, rate_to):
    n = int(len(x) * rate_to / rate_from)
    return np.interp(np.arange(n) * rate_from / rate_to, np.arange(len(x)), x)


def best_match(recording, clip):
    """The highest normalised correlation of the clip with any stretch of the recording."""
    clip = clip - clip.mean()
    n = len(clip)
    size = 1 << int(np.ceil(np.log2(len(recording) + n)))
    corr = np.fft.irfft(np.fft.rfft(recording, size) * np.conj(np.fft.rfft(clip, size)), size)
    corr = corr[: len(recording) - n]
    c = np.concatenate([[0.0], np.cumsum(recording)])
    c2 = np.concatenate([[0.0], np.cumsum(recording ** 2)])
    window_sum = c[n:n + len(corr)] - c[:len(corr)]
    window_sq = c2[n:n + len(corr)] - c2[:len(corr)]
    energy = np.sqrt(np.maximum(window_sq - window_sum ** 2 / n, 1e-9)) * np.linalg.norm(clip)
    ncc = corr / energy
    at = int(np.argmax(ncc))
    return float(ncc[at]), at


def envelope(x, rate_hz, window_s=0.05):
    n = int(rate_hz * window_s)
    frames = len(x) // n
    return np.sqrt((x[: frames * n].reshape(frames, n) ** 2).mean(axis=1))
