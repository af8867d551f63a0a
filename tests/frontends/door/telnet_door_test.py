#!/usr/bin/python3
"""dialtone --serve-telnet against a telnet client of the test's own that speaks the options.

A show whose last speech clip outlasts the closing scene, so that the final wait is long. One
caller presses Space in the final wait; others hang up mid-show, send hostile bytes, never read,
or come when every line is busy. Each time the door ends within a second of its cause, and when
the server is stopped no process of it is left.
"""
import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyte_judge import cp437, screen_after  # noqa: E402

IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240
CLOCK = "00:00:00.00"
failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def long_final_wait_pack(args, folder):
    show = os.path.join(folder, "show")
    shutil.copytree(args.fixture, show)
    with wave.open(os.path.join(show, "call.wav"), "wb") as w:  # clip 1, the closing's: 5 s
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes(bytes(128 + (20 if (i // 20) % 2 else -20) for i in range(40000)))
    pack = os.path.join(folder, "long.pack")
    subprocess.run([args.pack_tool, "build", show, "-o", pack], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([args.pack_tool, "unpack", pack, os.path.join(folder, "unpacked")],
                   check=True, stdout=subprocess.DEVNULL)
    return pack, open(os.path.join(folder, "unpacked", "exit.bin"), "rb").read()


def timeline(args, pack, folder):
    """When the show switches to text mode (the final wait starts) and when it ends untouched."""
    trace = os.path.join(folder, "run.jsonl")
    subprocess.run([args.dialtone, "--headless", "--pack", pack, "--clock", CLOCK, "--trace",
                    trace], check=True, stdout=subprocess.DEVNULL)
    text_mode = end = None
    for line in open(trace):
        if '"ev":"video_mode","mode":3' in line:
            text_mode = int(line.split('"t_us":')[1].split(",")[0]) / 1e6
        if '"ev":"exit"' in line:
            end = int(line.split('"t_us":')[1].split(",")[0]) / 1e6
    return text_mode, end


class Server:
    def __init__(self, args, pack):
        self.process = subprocess.Popen(
            [args.dialtone, "--serve-telnet", "0", "--max-doors", "2", "--pack", pack,
             "--clock", CLOCK], stderr=subprocess.PIPE, text=True)
        first = self.process.stderr.readline()
        self.port = int(first.split(" port ")[1].split(",")[0])
        self.doors = []
        self.lines = []
        self.arrived = threading.Condition()
        threading.Thread(target=self.read_log, daemon=True).start()

    def read_log(self):
        for line in self.process.stderr:
            with self.arrived:
                self.lines.append(line)
                if "(door " in line:
                    self.doors.append(int(line.split("(door ")[1].split(")")[0]))
                self.arrived.notify_all()

    def next_door(self, count):
        with self.arrived:
            self.arrived.wait_for(lambda: len(self.doors) >= count, timeout=5)
            return self.doors[count - 1] if len(self.doors) >= count else None


def alive(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return "State:\tZ" not in f.read()
    except FileNotFoundError:
        return False


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def ended_within(pid, since, limit=1.0):
    while alive(pid) and time.monotonic() - since < limit + 1:
        time.sleep(0.02)
    return not alive(pid) and time.monotonic() - since <= limit


def connect(port, receive_buffer=None):
    s = socket.socket()
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.connect(("127.0.0.1", port))
    return s


def answer_options(received):
    """What a well-behaved client answers to the door's offer."""
    out = bytearray()
    i = 0
    while i + 2 < len(received) and received[i] == IAC:
        verb, option = received[i + 1], received[i + 2]
        out += bytes([IAC, DO if verb == WILL else WILL, option])
        i += 3
    return bytes(out)


def space_in_final_wait(server, text_mode, end, exit_screen):
    s = connect(server.port)
    start = time.monotonic()
    pid = server.next_door(1)
    data = bytearray()
    s.settimeout(0.05)
    offered = False
    space_at = start + text_mode + 1.0
    pressed = closed = None
    while time.monotonic() - start < end + 5:
        if pressed is None and time.monotonic() >= space_at:
            s.sendall(b" ")
            pressed = time.monotonic()
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            closed = time.monotonic()
            break
        data += chunk
        if not offered and len(data) >= 15:
            offer = bytes(data[:15])
            check(offer == bytes([IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 1, IAC, WILL, 3, IAC, DO,
                                  3]), "the door offers binary, echo and suppress-go-ahead")
            s.sendall(answer_options(offer))
            offered = True
    check(pressed is not None and closed is not None and closed - pressed < 1.0,
          f"Space in the final wait ends the door within a second "
          f"({(closed or 0) - (pressed or 0):.2f} s; untouched it waits {end - text_mode:.1f} s)")
    check(ended_within(pid, pressed or start), "no process is left of that door")
    body = bytes(data[15:])
    check(IAC not in body, "no telnet command after the offer (binary data has no 255)")
    screen = screen_after(cp437(body))
    same = all(screen.buffer[i // 80][i % 80].data == cp437(exit_screen[i * 2:i * 2 + 1])
               or exit_screen[i * 2] in (0, 32, 255) for i in range(1999))
    check(same, "the caller's screen is the exit screen when the door ends")
    check(screen.cursor.y == 23 and screen.cursor.x == 0, "the cursor stands below the screen")


def hang_up_mid_show(server, count):
    s = connect(server.port)
    pid = server.next_door(count)
    deadline = time.monotonic() + 2
    s.settimeout(0.1)
    while time.monotonic() < deadline:
        try:
            s.recv(65536)
        except socket.timeout:
            pass
    s.close()
    check(ended_within(pid, time.monotonic()), "a caller hanging up mid-show ends the door "
          "within a second")


def hostile(server, count, third_caller):
    s = connect(server.port)
    pid = server.next_door(count)
    rng = random.Random(1)
    noise = bytes(rng.choice([255, 255, rng.randrange(256)]) for _ in range(20000))
    broken = bytes([IAC, SB, 24]) + bytes(rng.randrange(256) for _ in range(5000)) + bytes(
        [IAC, SE, IAC, IAC, IAC])
    flood = b"a" * 200000
    reader_stop = threading.Event()

    def drain():
        s.settimeout(0.1)
        while not reader_stop.is_set():
            try:
                if not s.recv(65536):
                    return
            except (socket.timeout, OSError):
                pass
    reader = threading.Thread(target=drain)
    reader.start()
    try:
        for piece in (noise, broken, flood):
            s.sendall(piece)
    except OSError as e:
        check(False, f"the door takes a caller's hostile bytes ({e})")
    third_caller()
    time.sleep(1)
    before = resident_kib(pid)
    time.sleep(2)
    after = resident_kib(pid)
    check(alive(pid), "random bytes, broken IAC and a key flood do not end or crash the door")
    check(after - before < 4096, f"its memory stays put under the flood ({before} -> {after} KiB)")
    reader_stop.set()
    reader.join()
    s.close()
    check(ended_within(pid, time.monotonic()), "and it ends within a second once the caller goes")


def busy_line(server):
    s = connect(server.port)
    s.settimeout(3)
    text = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            text += chunk
    except socket.timeout:
        pass
    check(b"busy" in text, "a caller over the cap of doors is told the lines are busy")


def never_reads(server, count):
    s = connect(server.port, receive_buffer=4096)
    pid = server.next_door(count)
    time.sleep(1.5)
    before = resident_kib(pid)
    time.sleep(3)
    after = resident_kib(pid)
    check(alive(pid) and after - before < 4096,
          f"a caller who never reads costs the door no memory ({before} -> {after} KiB)")
    s.close()
    check(ended_within(pid, time.monotonic()), "and the door ends within a second of the hang-up")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dialtone", required=True)
    parser.add_argument("--pack-tool", required=True)
    parser.add_argument("--fixture", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="dialtone-telnet-")
    try:
        pack, exit_screen = long_final_wait_pack(args, folder)
        text_mode, end = timeline(args, pack, folder)
        check(end - text_mode > 3, f"the show's final wait lasts {end - text_mode:.1f} s")
        server = Server(args, pack)
        first = threading.Thread(target=space_in_final_wait,
                                 args=(server, text_mode, end, exit_screen))
        first.start()
        time.sleep(0.5)
        hang_up_mid_show(server, 2)
        hostile(server, 3, lambda: busy_line(server))
        never_reads(server, 4)
        first.join()
        doors = list(server.doors)
        server.process.send_signal(signal.SIGTERM)
        stopped = time.monotonic()
        try:
            server.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            server.process.kill()
        check(time.monotonic() - stopped < 1.0 and not any(alive(p) for p in doors),
              "the server stops within a second on SIGTERM, leaving no door behind")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
