#!/usr/bin/env python3
"""The deepest stack each entry of the real-mode show can reach, from the compiler's call graphs
(-fcallgraph-info=su), against the stack it runs on.

DOSBox does not fault when a stack runs over, so this check is ours. Each call adds its 4-byte
return address to the callee's own frame; a function the graph does not measure (our nasm
routines) counts a fixed 16 bytes.
"""
import argparse
import pathlib
import re
import sys

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
BYTES = re.compile(r'\\n(\d+) bytes \(([a-z,]+)\)')
UNMEASURED = 16


def read_graph(folder):
    frames, calls = {}, {}
    for ci in pathlib.Path(folder).glob("*.ci"):
        for line in ci.read_text().splitlines():
            m = NODE.search(line)
            if m:
                b = BYTES.search(m.group(2))
                if b:
                    if "unbounded" in b.group(2):
                        raise SystemExit(f"{m.group(1)} has a stack frame of unbounded size")
                    frames[m.group(1)] = int(b.group(1))
                continue
            m = EDGE.search(line)
            if m:
                calls.setdefault(m.group(1), set()).add(m.group(2))
    return frames, calls


def deepest(name, frames, calls, path=()):
    if name in path:
        raise SystemExit("recursion: " + " -> ".join(path + (name,)))
    own = frames.get(name, UNMEASURED)
    below, chain = 0, ()
    for callee in calls.get(name, ()):
        d, c = deepest(callee, frames, calls, path + (name,))
        if d + 4 > below:
            below, chain = d + 4, c
    return own + below, (name,) + chain


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("objects")
    parser.add_argument("entries", nargs="+", help="FUNCTION=BYTES: an entry and its stack")
    parser.add_argument("--far-call", action="append", default=[],
                        help="CALLER=CALLEE+BYTES: a call the graph cannot see (through a nasm "
                             "entry that pushes BYTES)")
    args = parser.parse_args()
    frames, calls = read_graph(args.objects)
    for far in args.far_call:
        caller, rest = far.split("=", 1)
        callee, pushed = rest.rsplit("+", 1)
        entry = f"{callee} through its far entry"
        frames[entry] = int(pushed)
        calls.setdefault(caller, set()).add(entry)
        calls.setdefault(entry, set()).add(callee)
    failed = False
    for entry in args.entries:
        name, budget = entry.rsplit("=", 1)
        depth, chain = deepest(name, frames, calls)
        print(f"{name}: {depth} bytes of {budget} ({' > '.join(chain[:6])}...)")
        failed |= depth > int(budget)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
