#!/usr/bin/python3
"""How soon the viewer answers while it waits on slova.dat: the time from Esc or SIGTERM to the
end of the process while slova.dat is a pipe nobody writes, and while it reads a 1 GB file
holding one number (its whole load takes seconds). In a private X server.

Usage: load_latency.py VIEWER [RUNS]   (a release build; prints, asserts nothing)
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from slova_e2e import Session, now_ns  # noqa: E402

if len(sys.argv) < 2:
    sys.exit("usage: %s VIEWER [RUNS]" % sys.argv[0])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
session = Session(sys.argv[1], window_manager=False)
pipe = session.scratch("pipe")
os.mkfifo(os.path.join(pipe, "slova.dat"))
big = session.scratch("big")
with open(os.path.join(big, "slova.dat"), "wb") as f:
    f.write(b"1")
    spaces = b" " * (1 << 24)
    for _ in range(1 << 6):
        f.write(spaces)


def latency(directory, how):
    """Starts the viewer on DIRECTORY, waits 1 s into its load, asks it to end; returns the
    milliseconds to the end of the process."""
    viewer = session.start_windowed(session.viewer, "viewer", directory)
    if not viewer:
        return "-"
    time.sleep(1)
    asked = now_ns()
    if how == "Escape":
        viewer.key("Escape")
    else:
        viewer.signal(signal.SIGTERM)
    viewer.process.wait()  # the viewer ends on its own; no polling in the figure
    took = (now_ns() - asked) // 1000000
    viewer.finish(0)
    return str(took)


for file, how in [("pipe", "Escape"), ("pipe", "TERM"), ("big", "Escape"), ("big", "TERM")]:
    figures = [latency(pipe if file == "pipe" else big, how) for _ in range(runs)]
    label = "a pipe nobody writes" if file == "pipe" else "a 1 GB file of one number"
    print("viewer on %s, %s to the end: %s ms" % (label, how, " ".join(figures)), flush=True)
session.cleanup()
